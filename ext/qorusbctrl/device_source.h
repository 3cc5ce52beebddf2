// Where devices come from. A source lists the devices it can reach and opens
// a connection to one of them, which hands out pipe handles on which one
// call is one USB transfer. On Linux the virtual printers' sockets are one
// source (a broker that serves real printers can be another, beside it); on
// Windows the printers registered by whatever serves their named pipes.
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
    std::string location;  // where the source finds it (a file path); unique per attachment point
    // Appended to the serial in the device path: 8 lower-case hex digits that
    // tell devices of different device directories apart (empty: none).
    std::string directoryTag;
};

// An open device. Destroying it closes the connection; pipe handles it
// handed out stay usable until they are closed themselves.
class DeviceConnection {
public:
    virtual ~DeviceConnection() = default;
    // The connection's own handle (kept by the connection), or -1.
    virtual intptr_t deviceHandle() const = 0;
    // False once the device is gone: removed, replaced by another, or its
    // peer closed the connection.
    virtual bool attached() const = 0;
    // A new pipe handle for one direction (0: host to printer, 1: printer
    // to host), to be closed through the source's closePipe; -1 on failure.
    virtual intptr_t openPipe(uint32_t pipeIndex) = 0;
};

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // The devices attached now, in the source's stable order.
    virtual std::vector<DeviceEntry> list() const = 0;
    // A connection to `device`, or null.
    virtual std::unique_ptr<DeviceConnection> open(const DeviceEntry &device) const = 0;
    // Closes a pipe handle that a connection of this source handed out.
    virtual void closePipe(intptr_t pipe) const = 0;
};

// The sources of this build, in listing order.
std::vector<std::unique_ptr<DeviceSource>> platformSources();

}  // namespace qorusb
