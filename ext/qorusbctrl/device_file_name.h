// The name of the file that stands for a device in a device directory:
// <vid>-<pid>-<serial><suffix>, four lower-case hex digits each for vid and
// pid, exactly 8 of [A-Za-z0-9] for the serial. The name carries what
// listing needs, so listing connects to nothing.
#pragma once

#include "device_source.h"

#include <string>

namespace qorusb {

// Fills vendor, product and serial from a device file name with that
// suffix; false for any other name.
bool parseDeviceFileName(const std::string &name, const std::string &suffix, DeviceEntry &device);

}  // namespace qorusb
