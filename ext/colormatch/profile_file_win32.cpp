// Profile paths are narrow strings in the ANSI code page, as a Windows
// program's are; only a regular disk file is read.
#include "profile_file.h"

#include <windows.h>

#include <string>

namespace qorcm {

namespace {

std::wstring widen(const char *path)
{
    // A first call with a null buffer returns the needed length in wide characters; because the
    // input length is -1, that length counts the terminating null. A result of 0 means the
    // conversion failed, and the empty string then makes readProfileFile fail.
    const int n = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
    // Drops the terminator the converter wrote: a 5-character path gives n = 6 and a 5-character
    // string.
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

}  // namespace

bool readProfileFile(const char *path, std::vector<uint8_t> &data)
{
    const std::wstring wide = widen(path);
    if (wide.empty()) return false;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so the attribute
    // test below sees the reparse point and rejects it.
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    bool ok = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
              ::GetFileSizeEx(file, &size) && size.QuadPart >= kMinProfileBytes && size.QuadPart <= kMaxProfileBytes;
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        size_t got = 0;
        // ReadFile may return fewer bytes than asked, so reading repeats until the whole size is
        // in; a read of 0 bytes ends the loop as a failure.
        while (ok && got < data.size()) {
            DWORD n = 0;
            ok = ::ReadFile(file, data.data() + got, static_cast<DWORD>(data.size() - got), &n, nullptr) && n > 0;
            got += n;
        }
    }
    ::CloseHandle(file);
    return ok;
}

}  // namespace qorcm
