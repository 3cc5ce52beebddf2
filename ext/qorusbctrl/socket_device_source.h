// Devices that are SOCK_SEQPACKET Unix sockets in one directory
// ($QORUSB_DEVICE_DIR, default /run/qorusb), named
// <vid>-<pid>-<serial>.sock: four lower-case hex digits each for vid and
// pid, exactly 8 of [A-Za-z0-9] for the serial. The name carries what
// enumeration needs; the order is that of the sorted names. Only sockets a
// server listens on are devices (ListeningSockets: asked of the kernel, no
// server is spoken to); a file left by a killed printer is not. Other files
// there (control sockets and the like) are not devices.
#pragma once

#include "device_source.h"

#include <string>

namespace qorusb {

class SocketDeviceSource : public DeviceSource {
public:
    static constexpr const char *kDirectoryVariable = "QORUSB_DEVICE_DIR";
    static constexpr const char *kDefaultDirectory = "/run/qorusb";

    std::vector<DeviceEntry> list() const override;
    std::unique_ptr<DeviceConnection> open(const DeviceEntry &device) const override;
    void closePipe(intptr_t pipe) const override;

    // The directory in use now (the variable is read at every listing).
    static std::string directory();
    // Fills vendor, product and serial from a device file name; false for any
    // name that is not one.
    static bool parseName(const std::string &name, DeviceEntry &device);
};

}  // namespace qorusb
