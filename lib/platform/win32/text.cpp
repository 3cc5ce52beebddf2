// ANSI code page <-> UTF-16.

#include "platform/win32/text.h"

#include <windows.h>

#include <exception>

namespace zyl::platform {

// Converts a null-terminated ANSI string in two passes of MultiByteToWideChar: the first, with no
// buffer, returns the needed length, which counts the terminator because the length is given as
// -1; the second writes into out. An empty input succeeds at once without calling the system.
bool widen(const char *text, std::wstring &out)
{
    out.clear();
    if (text == nullptr) return false;
    if (*text == '\0') return true;
    const int needed = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0) return false;
    // resize can throw std::bad_alloc; catching it turns the throw into a false return.
    try {
        out.resize(static_cast<size_t>(needed));
    } catch (const std::exception &) {
        return false;
    }
    if (::MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), needed) != needed) {
        out.clear();
        return false;
    }
    // For example, "abc" gives needed 4, and out keeps 3 characters.
    out.resize(static_cast<size_t>(needed) - 1);  // without the terminating zero
    return true;
}

// Mirrors widen in the other direction, with the same two passes and the same trimming of the
// terminator.
bool narrow(const std::wstring &text, std::string &out)
{
    out.clear();
    if (text.empty()) return true;
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    try {
        out.resize(static_cast<size_t>(needed));
    } catch (const std::exception &) {
        return false;
    }
    if (::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), needed, nullptr, nullptr) != needed) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(needed) - 1);
    return true;
}

}  // namespace zyl::platform
