// Linux implementation of the console seam: ANSI clear, a key press in
// non-canonical mode, the monotonic clock, UTF-8 output.

#include "console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace zylflash {

void clearScreen()
{
    // When output is not a terminal nothing is written, so redirected output gets no escape bytes.
    if (isatty(STDOUT_FILENO) == 0) return;
    std::fputs("\x1b[H\x1b[2J\x1b[3J", stdout);
    std::fflush(stdout);
}

void waitForKey()
{
    std::fflush(stdout);
    termios saved{};
    // Settings are changed only when they could be saved first, so the restore at the end always
    // has a valid copy.
    const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        // With no canonical mode and VMIN 1, read returns after a single byte without waiting for
        // Enter, and the key is not echoed.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    unsigned char byte = 0;
    // Retries only when a signal interrupts the read. End of input or any other error returns at
    // once.
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {}
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

uint32_t tickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The count wraps every 2^32 ms (about 49.7 days). Differences taken in uint32_t still give
    // the elapsed time across a wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void sleepMilliseconds(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool isNtFamily()
{
    return true;
}

std::string currentDirectory()
{
    std::error_code ec;
    // On error current_path yields an empty path, so the result is "".
    std::string dir = std::filesystem::current_path(ec).string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

char pathSeparator()
{
    return '/';
}

bool isAbsolutePath(const std::string &path)
{
    return !path.empty() && path.front() == '/';
}

// U+FF1A FULLWIDTH COLON in UTF-8, the encoding of Linux consoles.
const char *errorPrefix()
{
    return "Error\xEF\xBC\x9A";
}

std::FILE *openRegularFile(const std::string &path)
{
    // O_NONBLOCK keeps the open of a FIFO without a writer from blocking. It is cleared again once
    // the file is known to be regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE *f = ::fdopen(fd, "rb");
    // If fdopen fails, the descriptor is closed here. On success, fclose of the returned stream
    // owns it.
    if (f == nullptr) ::close(fd);
    return f;
}

}  // namespace zylflash
