#pragma once
// One attached printer on libusb: opened, its kernel driver (usblp) detached
// and remembered, its interface claimed, its bulk endpoints found, its serial
// string read. It is the BulkPipe the printer's session forwards through.
// close() releases the interface and gives the detached driver back.

#include <libusb.h>

#include <cstdint>
#include <string>

#include "bulk_pipe.h"

namespace zylbroker {

class UsbPrinter : public BulkPipe {
public:
    UsbPrinter(libusb_context *context, libusb_device *device);
    ~UsbPrinter() override;  // close()
    UsbPrinter(const UsbPrinter &) = delete;
    UsbPrinter &operator=(const UsbPrinter &) = delete;

    // Opens and claims the printer; false and a reason on failure (then
    // nothing stays claimed or detached).
    bool open(std::string *error);
    void close();

    uint16_t vendor() const { return vendor_; }
    uint16_t product() const { return product_; }
    uint8_t bus() const { return bus_; }
    uint8_t address() const { return address_; }
    const std::string &usbSerial() const { return usbSerial_; }
    libusb_device *device() const { return device_; }
    // The serial used in log lines before the socket name is known.
    void setLogSerial(std::string serial) { logSerial_ = std::move(serial); }

    TransferResult write(const uint8_t *data, size_t size, int timeoutMs) override;
    TransferResult read(uint8_t *data, size_t capacity, int timeoutMs) override;
    bool clearHalt(bool out) override;
    bool softReset() override;

private:
    TransferResult transfer(unsigned char endpoint, uint8_t *data, size_t size, int timeoutMs, bool zeroPacket);
    bool findEndpoints(std::string *error);

    libusb_context *context_;
    libusb_device *device_;
    libusb_device_handle *handle_ = nullptr;
    uint16_t vendor_ = 0, product_ = 0;
    uint8_t bus_ = 0, address_ = 0;
    std::string usbSerial_, logSerial_;
    int interface_ = -1;
    unsigned char out_ = 0, in_ = 0;
    size_t outPacket_ = 512;
    bool claimed_ = false;
    bool driverDetached_ = false;
    bool zeroPacketFlag_ = true;  // the kernel ends transfers itself; else a separate empty one
};

}  // namespace zylbroker
