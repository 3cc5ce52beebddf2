// Where printers are registered on Windows: %QORUSB_DEVICE_DIR%, else
// %ProgramData%\qorusb, without trailing separators. The one definition
// for QorUsbCtrl.dll, the pipe bridge that registers printers and the
// tools that name the folder when they find no printer.
#pragma once

#include <windows.h>

#include <string>

namespace qorusb {

inline constexpr wchar_t kDirectoryVariableW[] = L"QORUSB_DEVICE_DIR";

// The value of an environment variable, empty when unset.
inline std::wstring environmentW(const wchar_t *name)
{
    DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n < value.size() ? n : 0);
    return value;
}

struct RegistrationFolder {
    std::wstring path;
    bool fromVariable = false;  // given by %QORUSB_DEVICE_DIR%
};

inline RegistrationFolder registrationFolder()
{
    RegistrationFolder folder;
    folder.path = environmentW(kDirectoryVariableW);
    folder.fromVariable = !folder.path.empty();
    if (!folder.fromVariable) {
        const std::wstring data = environmentW(L"ProgramData");
        folder.path = (data.empty() ? std::wstring(L"C:\\ProgramData") : data) + L"\\qorusb";
    }
    // One spelling per folder, so a device keeps its location string.
    while (folder.path.size() > 3 && (folder.path.back() == L'\\' || folder.path.back() == L'/'))
        folder.path.pop_back();
    return folder;
}

}  // namespace qorusb
