#pragma once
// The core's narrow strings are in the ANSI code page, as a Windows program's
// are; the system's W functions take UTF-16. Conversions between the two.

#include <string>

namespace zyl::platform {

// False when text is null or cannot be converted (out is then empty).
bool widen(const char *text, std::wstring &out);
bool narrow(const std::wstring &text, std::string &out);

}  // namespace zyl::platform
