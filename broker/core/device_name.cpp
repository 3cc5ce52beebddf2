/*
 * Tells the kit's printers from other USB devices by scanning a table built from the
 * ZYLUSB_PRINTERS list, and builds socket names from the IDs and an eight-character serial.
 */
#include "device_name.h"

#include <cstdio>

#include "zylusb_devices.h"

namespace zylbroker {

namespace {

struct Pair {
    uint16_t vendor, product;
};

// Each list entry becomes one table row; its third argument is unused.
#define ZYLBROKER_PAIR(vid, pid, mainte) {ZYLUSB_ID_VALUE(vid), ZYLUSB_ID_VALUE(pid)},
constexpr Pair kPrinters[] = {ZYLUSB_PRINTERS(ZYLBROKER_PAIR)};
#undef ZYLBROKER_PAIR

constexpr size_t kSerialLength = 8;

bool serialChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool acceptedPrinter(uint16_t vendor, uint16_t product)
{
    for (const Pair &p : kPrinters)
        if (p.vendor == vendor && p.product == product) return true;
    return false;
}

std::string socketSerial(const std::string &usbSerial, uint8_t bus, uint8_t address)
{
    std::string serial;
    for (char c : usbSerial)
        if (serialChar(c) && serial.size() < kSerialLength) serial += c;
    // Bus 1, address 5 gives B001D005: eight characters plus the terminator that text holds.
    if (serial.empty()) {
        char text[kSerialLength + 1];
        std::snprintf(text, sizeof text, "B%03uD%03u", unsigned(bus), unsigned(address));
        return text;
    }
    // "ZV-0001" keeps ZV0001 and is padded at the end to ZV000100.
    serial.resize(kSerialLength, '0');
    return serial;
}

std::string socketName(uint16_t vendor, uint16_t product, const std::string &serial)
{
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x-%04x-", unsigned(vendor), unsigned(product));
    return ids + serial + ".sock";
}

}  // namespace zylbroker
