#pragma once
// Which USB devices are printers of the kit, and the device-socket name a
// printer gets: `<vid>-<pid>-<serial>.sock`, the form the device-access
// library lists.

#include <cstdint>
#include <string>

namespace zylbroker {

// True for the vendor/product pairs of include/zylusb_devices.h.
bool acceptedPrinter(uint16_t vendor, uint16_t product);

// The 8-character serial of the socket name from the USB serial-number
// string: characters outside [A-Za-z0-9] dropped, the first 8 kept, padded
// with '0' to 8. A printer without a serial string (empty after dropping)
// is named by its bus position instead, `B<bus>D<address>` in decimal with
// three digits each, so that two such printers never share a name.
std::string socketSerial(const std::string &usbSerial, uint8_t bus, uint8_t address);

// `7d3a-0b52-ZV000001.sock`
std::string socketName(uint16_t vendor, uint16_t product, const std::string &serial);

}  // namespace zylbroker
