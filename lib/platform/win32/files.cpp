// Append-only files of the diagnostic log; regular files opened for reading.
// Files are opened with CreateFileW; a file handle travels through the int of
// the interface (kernel handles have 32 significant bits, which is what
// HandleToLong relies on too).

#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32/text.h"

namespace zyl::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int toInt(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

HANDLE toHandle(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

// Keeps handle when it is a regular file on a disk (no directory, device,
// pipe or reparse point); closes it otherwise.
HANDLE keepRegular(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & refused) != 0) {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

int openAppend(const char *path, bool *created)
{
    if (created) *created = false;
    std::wstring wide;
    if (!widen(path, wide) || wide.empty()) return -1;
    // Append-only access: every write goes to the end of the file. A
    // reparse point (a symbolic link) at the name is opened itself, not
    // followed, and then refused.
    const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, CREATE_NEW, flags, nullptr);
    const bool made = handle != INVALID_HANDLE_VALUE;
    if (!made && ::GetLastError() == ERROR_FILE_EXISTS)
        handle = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    handle = keepRegular(handle);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (created) *created = made;
    return toInt(handle);
}

std::FILE *openRegularRead(const char *path)
{
    std::wstring wide;
    if (!widen(path, wide) || wide.empty()) return nullptr;
    HANDLE handle = keepRegular(
        ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE *f = ::_fdopen(fd, "rb");
    if (f == nullptr) ::_close(fd);  // closes the handle too
    return f;
}

bool writeAll(int fd, const void *data, size_t size)
{
    if (fd <= 0) return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(toHandle(fd), p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

void closeFile(int fd)
{
    if (fd > 0) ::CloseHandle(toHandle(fd));
}

bool isDirectory(const char *path)
{
    std::wstring wide;
    if (!widen(path, wide) || wide.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace zyl::platform
