#pragma once
// The media the virtual printer can have loaded and the entries it reports
// for each in its media information.

#include <cstdint>
#include <span>
#include <string_view>

namespace zylemu {

struct MediaEntry {
    uint8_t code;
    uint16_t width;
    uint16_t height;
    uint8_t cutMode;
};

inline constexpr uint8_t kMediaAttribute = 0x01;
inline constexpr size_t kMediaEntrySize = 10;

struct MediaKind {
    std::string_view name;
    std::span<const MediaEntry> entries;  // empty: nothing loaded ("none")
};

// The media kind of that name, or nullptr.
const MediaKind *findMedia(std::string_view name);
std::span<const MediaKind> allMedia();

}  // namespace zylemu
