/*
 * Converts between UTF-8 and UTF-16 for Windows API calls: each function first asks for the length
 * of the result, then converts into a string of that size.
 */
#pragma once
// UTF-8 and UTF-16 for the Windows API.

#include <windows.h>

#include <string>

namespace zylbridge {

inline std::wstring widen(const std::string &text)
{
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    // A length of 0 or less, from invalid input, gives an empty string instead of a negative size.
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

inline std::string narrow(const std::wstring &text)
{
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace zylbridge
