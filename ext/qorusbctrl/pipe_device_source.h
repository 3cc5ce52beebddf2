// Devices on Windows: printers registered in one folder
// (%QORUSB_DEVICE_DIR%, else %ProgramData%\qorusb) as
// <vid>-<pid>-<serial>.pipe by whatever serves them as named pipes (the
// pipe bridge for virtual printers). Only registrations whose server still
// holds them are listed, in the order of the sorted names; opening one pairs
// a pipe instance per direction (pipe_pairing.h).
#pragma once

#include "device_source.h"

#include <string>

namespace qorusb {

class PipeDeviceSource : public DeviceSource {
public:
    std::vector<DeviceEntry> list() const override;
    std::unique_ptr<DeviceConnection> open(const DeviceEntry &device) const override;
    void closePipe(intptr_t pipe) const override;

    // The folder in use now (the variable is read at every listing), UTF-8.
    static std::string directory();
};

}  // namespace qorusb
