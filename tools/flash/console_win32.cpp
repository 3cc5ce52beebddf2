// Windows implementation of the console seam: the "CLS" command, one key
// press from the console, the system tick count, narrow paths in the ANSI
// code page and the Shift-JIS full-width colon.

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "console.h"

namespace zylflash {

void clearScreen()
{
    if (_isatty(_fileno(stdout)) == 0) return;
    std::fflush(stdout);
    std::system("CLS");
}

// A key press comes from the console; when standard input is a file or a
// pipe there is none to wait for, and one byte of it (or its end) counts.
void waitForKey()
{
    std::fflush(stdout);
    if (_isatty(_fileno(stdin)) != 0)
        _getch();
    else
        std::fgetc(stdin);
}

uint32_t tickCount()
{
    return GetTickCount();
}

void sleepMilliseconds(uint32_t ms)
{
    Sleep(ms);
}

bool isNtFamily()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) != 0 && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

std::string currentDirectory()
{
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return {};
        if (n < buffer.size()) break;
        buffer.resize(n + 1);  // n is the size needed, its terminating zero included
    }
    std::string dir(buffer.data());
    // "C:\" becomes "C:", so that the separator added after it is the only one.
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

char pathSeparator()
{
    return '\\';
}

// "\dir", "\\server\share", "/dir" and a drive letter with its colon.
bool isAbsolutePath(const std::string &path)
{
    if (path.empty()) return false;
    if (path[0] == '\\' || path[0] == '/') return true;
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

// U+FF1A FULLWIDTH COLON in Shift-JIS, the encoding the tool's messages
// have on Windows.
const char *errorPrefix()
{
    return "Error\x81\x46";
}

std::FILE *openRegularFile(const std::string &path)
{
    // A named pipe that is busy fails the open instead of waiting for it.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    // A disk file that is no directory: consoles, devices and pipes are refused.
    if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *f = _fdopen(fd, "rb");
    if (f == nullptr) _close(fd);  // closes the handle too
    return f;
}

}  // namespace zylflash
