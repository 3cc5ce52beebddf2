// Windows: the printers are registered in the folder %QORUSB_DEVICE_DIR%,
// else %ProgramData%\qorusb.

#include <windows.h>

#include <string>

#include "device_dir.h"
#include "registration_folder.h"

namespace zyltools {
namespace {

// The folder's name in the ANSI code page, as the tools print it.
std::string narrow(const std::wstring &text)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string value(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, value.data(), n, nullptr, nullptr);
    value.resize(static_cast<size_t>(n - 1));
    return value;
}

}  // namespace

DeviceDirectory deviceDirectory()
{
    const qorusb::RegistrationFolder folder = qorusb::registrationFolder();
    DeviceDirectory dir;
    dir.path = narrow(folder.path);
    dir.from = folder.fromVariable ? "%QORUSB_DEVICE_DIR%" : "%ProgramData%\\qorusb; %QORUSB_DEVICE_DIR% is not set";
    return dir;
}

}  // namespace zyltools
