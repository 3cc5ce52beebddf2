// Loading the outside libraries from the directory of the SDK library itself:
// the module that holds this code (GetModuleHandleExW on one of its
// addresses), not the program that loaded it.

#include "platform/platform.h"

#include <windows.h>

#include <exception>

#include "platform/win32/text.h"

namespace zyl::platform {

namespace {

// The directory of the module holding this code, as it was loaded; empty on failure.
std::wstring ownDirectoryWide()
{
    HMODULE module = nullptr;
    const DWORD how = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!::GetModuleHandleExW(how, reinterpret_cast<LPCWSTR>(&ownDirectoryWide), &module)) return {};
    try {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0) return {};
            if (n < path.size()) {
                path.resize(n);
                break;
            }
            if (path.size() >= 32768) return {};  // longer than any path Windows makes
            path.resize(path.size() * 2);         // cut off: try a larger buffer
        }
        const auto separator = path.find_last_of(L"\\/");
        if (separator == std::wstring::npos) return {};
        return path.substr(0, separator);
    } catch (const std::exception &) {
        return {};
    }
}

}  // namespace

std::string ownDirectory()
{
    std::string narrowDir;
    if (!narrow(ownDirectoryWide(), narrowDir) || narrowDir.empty()) return ".";
    return narrowDir;
}

std::string libraryFileName(const char *name)
{
    return std::string(name != nullptr ? name : "") + ".dll";
}

void *loadLibraryBesideSelf(const char *name)
{
    // Built from the wide directory: a directory whose name the ANSI code
    // page cannot spell still loads.
    std::wstring file;
    const std::wstring dir = ownDirectoryWide();
    if (name == nullptr || *name == '\0' || dir.empty() || !widen(libraryFileName(name).c_str(), file)) return nullptr;
    const std::wstring path = dir + L"\\" + file;
    // The loaded library's own imports are looked for beside it first.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void *findSymbol(void *module, const char *name)
{
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

void unloadLibrary(void *module)
{
    if (module != nullptr) ::FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace zyl::platform
