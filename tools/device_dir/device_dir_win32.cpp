// Windows: the printers are registered in the folder %QORUSB_DEVICE_DIR%,
// else %ProgramData%\qorusb.

#include <windows.h>

#include <string>

#include "device_dir.h"

namespace zyltools {
namespace {

std::string environment(const char *name)
{
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return {};
    std::string value(size, '\0');
    const DWORD n = GetEnvironmentVariableA(name, value.data(), size);
    value.resize(n < size ? n : 0);
    return value;
}

}  // namespace

DeviceDirectory deviceDirectory()
{
    DeviceDirectory dir;
    dir.path = environment("QORUSB_DEVICE_DIR");
    if (!dir.path.empty()) {
        dir.from = "%QORUSB_DEVICE_DIR%";
    } else {
        const std::string data = environment("ProgramData");
        dir.path = (data.empty() ? std::string("C:\\ProgramData") : data) + "\\qorusb";
        dir.from = "%ProgramData%\\qorusb; %QORUSB_DEVICE_DIR% is not set";
    }
    while (dir.path.size() > 3 && (dir.path.back() == '\\' || dir.path.back() == '/')) dir.path.pop_back();
    return dir;
}

}  // namespace zyltools
