// The names a device is known by: its Windows-style device-interface path
// (every process and both SDK libraries derive the same one, and the
// printer's named mutex from it) and a short instance-id text.
#pragma once

#include "device_source.h"

#include <string>

namespace qorusb {

// \\?\usb#vid_7d3a&pid_0b52#<serial>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}:
// vendor id at offset 12, product id at offset 21, lower-case hex.
std::string devicePath(const DeviceEntry& device);

// USB\VID_7D3A&PID_0B52\<serial> followed by where the device was found.
std::string deviceIdString(const DeviceEntry& device);

}  // namespace qorusb
