#pragma once
// The console and system services zylflash needs, behind one small seam:
// console_posix.cpp implements them for Linux, console_win32.cpp for
// Windows.

#include <cstdint>
#include <cstdio>
#include <string>

namespace zylflash {

// Clears the console window (only when standard output is a terminal).
void clearScreen();
// Waits for one key press (one byte of standard input; end of input counts).
void waitForKey();
// Milliseconds of a monotonic clock, as a 32-bit tick count.
uint32_t tickCount();
void sleepMilliseconds(uint32_t ms);
// True on systems of the NT family (every system but the old 9x line;
// Linux counts as one).
bool isNtFamily();
// The current directory, without a trailing separator.
std::string currentDirectory();
// The separator of path components.
char pathSeparator();
// True when the path does not depend on the current directory (on Windows
// also a path that starts with a drive letter).
bool isAbsolutePath(const std::string &path);
// Opens an existing regular file for binary reading; null for anything else
// (a FIFO, a device, a directory), without blocking on the open.
std::FILE *openRegularFile(const std::string &path);
// "Error" followed by the full-width colon in the console's encoding.
const char *errorPrefix();
// Longest path the tool accepts, in characters.
inline constexpr size_t kMaxPath = 259;

}  // namespace zylflash
