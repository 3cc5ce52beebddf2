#pragma once
// The directory tag the device-access library appends to a printer's serial
// in its device path (and so in its named mutex): FNV-1a (32 bits) of the
// device directory's absolute path with links resolved, 8 lower-case hex
// digits. Written out here from the contract, independently of the library.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zyltest {

inline std::string deviceDirectoryTag(const std::string &directory)
{
    char resolved[PATH_MAX];
    const std::string absolute = ::realpath(directory.c_str(), resolved) != nullptr ? resolved : directory;
    uint32_t hash = 2166136261u;
    for (unsigned char c : absolute) {
        hash ^= c;
        hash *= 16777619u;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return text;
}

}  // namespace zyltest
