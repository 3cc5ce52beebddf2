#pragma once
// The device directory the kit searches for printers, for the line a program
// prints on standard error when it finds none. Each system has its own
// lookup (device_dir_posix.cpp, device_dir_win32.cpp), the same as the
// device-access library's.

#include <string>

namespace zyltools {

struct DeviceDirectory {
    std::string path;  // the directory (Linux) or registration folder (Windows)
    std::string from;  // where the name came from, e.g. "QORUSB_DEVICE_DIR"
};

// The directory searched now (the variable is read at every call).
DeviceDirectory deviceDirectory();

// "<program>: no printer found in <path> (<from>)".
std::string noPrinterLine(const char *program);

}  // namespace zyltools
