#pragma once
// Damaged copies of a good ICC profile, the way files get damaged: cut at
// half, or with a tag whose data would lie outside the profile.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace zyl::test {

struct DamagedProfiles {
    std::string cutAtHalf;
    std::string tagOutOfRange;
};

inline DamagedProfiles writeDamagedProfiles(const std::string &goodProfile, const std::string &dir)
{
    std::ifstream in(goodProfile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DamagedProfiles d{dir + "/cut-at-half.icc", dir + "/tag-out-of-range.icc"};
    std::ofstream(d.cutAtHalf, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // The first tag's offset (tag table at 128: count, then 12-byte entries
    // of signature, offset, size) points far past the end.
    std::string bad = bytes;
    if (bad.size() >= 144) {
        const uint32_t offset = 0x7FFFFF00u;
        for (int i = 0; i < 4; ++i) bad[136 + i] = static_cast<char>(offset >> (24 - 8 * i));
    }
    std::ofstream(d.tagOutOfRange, std::ios::binary) << bad;
    return d;
}

}  // namespace zyl::test
