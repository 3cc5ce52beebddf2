// Reading a profile file whole, one implementation per system
// (profile_file_posix.cpp, profile_file_win32.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace qorcm {

// Profiles larger than this are refused rather than read into memory.
inline constexpr long kMaxProfileBytes = 64L * 1024 * 1024;
// The smallest file that can hold an ICC header.
inline constexpr long kMinProfileBytes = 128;

// Reads a regular file of kMinProfileBytes to kMaxProfileBytes whole. The
// open does not block (a FIFO at the path would wait for a writer) and
// anything but a regular file is refused.
bool readProfileFile(const char *path, std::vector<uint8_t> &data);

}  // namespace qorcm
