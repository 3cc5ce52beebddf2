#pragma once
// Mutex names no other test run shares, shaped like the name a printer's
// device path gives (the path without its first four characters).

#include <string>

#include "platform/platform.h"

namespace ztest {

inline std::string uniqueMutexName(const char *what)
{
    return std::string("usb#vid_7d3a&pid_0b52#") + what + std::to_string(zyl::platform::currentProcessId()) +
           "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

}  // namespace ztest
