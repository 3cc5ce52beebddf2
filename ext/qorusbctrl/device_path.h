// The names a device is known by: its Windows-style device-interface path
// (every process and both SDK libraries derive the same one, and the
// printer's named mutex from it) and a short instance-id text.
#pragma once

#include "device_source.h"

#include <string>

namespace qorusb {

// \\?\usb#vid_7d3a&pid_0b52#<serial><tag>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}:
// vendor id at offset 12, product id at offset 21, lower-case hex; the
// serial segment is the serial followed by the device's directory tag.
std::string devicePath(const DeviceEntry &device);

// The directory tag of a device directory: FNV-1a (32 bits) of its absolute
// path (symbolic links resolved on Linux; the full Windows path in UTF-8 on
// Windows), as 8 lower-case hex digits. Printers with equal serials in
// different directories get different device paths, and so different named
// mutexes; every process that uses one directory derives the same tag.
std::string directoryTag(const std::string &absolutePath);

// USB\VID_7D3A&PID_0B52\<serial> followed by where the device was found.
std::string deviceIdString(const DeviceEntry &device);

}  // namespace qorusb
