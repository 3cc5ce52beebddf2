// Where devices come from. A source lists the devices it can reach and opens
// a connection to one of them: a message-preserving, bidirectional
// descriptor on which one message is one USB transfer. The virtual printers'
// sockets are one source; a broker that serves real printers through libusb
// can be another, beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorusb {

struct DeviceEntry {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string serial;    // the device path's serial segment, [A-Za-z0-9] only
    std::string location;  // where the source finds it (a socket path); unique per attachment point
    // Appended to the serial in the device path: 8 lower-case hex digits that
    // tell devices of different device directories apart (empty: none).
    std::string directoryTag;
};

// An open device. Destroying it closes the connection descriptor.
class DeviceConnection {
public:
    virtual ~DeviceConnection() = default;
    virtual int descriptor() const = 0;
    // False once the device is gone: removed, replaced by another, or its
    // peer closed the connection.
    virtual bool attached() const = 0;
};

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // The devices attached now, in the source's stable order.
    virtual std::vector<DeviceEntry> list() const = 0;
    // A connection to `device`, or null.
    virtual std::unique_ptr<DeviceConnection> open(const DeviceEntry &device) const = 0;
};

}  // namespace qorusb
