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

    uint16_t vendor() const { return m_vendor; }
    uint16_t product() const { return m_product; }
    uint8_t bus() const { return m_bus; }
    uint8_t address() const { return m_address; }
    const std::string &usbSerial() const { return m_usbSerial; }
    libusb_device *device() const { return m_device; }
    // The serial used in log lines before the socket name is known.
    void setLogSerial(std::string serial) { m_logSerial = std::move(serial); }

    TransferResult write(const uint8_t *data, size_t size, int timeoutMs) override;
    TransferResult read(uint8_t *data, size_t capacity, int timeoutMs) override;
    bool clearHalt(bool out) override;
    bool softReset() override;

private:
    TransferResult transfer(unsigned char endpoint, uint8_t *data, size_t size, int timeoutMs, bool zeroPacket);
    bool findEndpoints(std::string *error);

    libusb_context *m_context;
    libusb_device *m_device;
    libusb_device_handle *m_handle = nullptr;
    uint16_t m_vendor = 0, m_product = 0;
    uint8_t m_bus = 0, m_address = 0;
    std::string m_usbSerial, m_logSerial;
    int m_interface = -1;
    unsigned char m_out = 0, m_in = 0;
    size_t m_outPacket = 512;
    bool m_claimed = false;
    bool m_driverDetached = false;
    bool m_zeroPacketFlag = true;  // the kernel ends transfers itself; else a separate empty one
};

}  // namespace zylbroker
