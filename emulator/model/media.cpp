/*
 * Holds the fixed table of media kinds as compile-time arrays and finds one by an exact,
 * case-sensitive name match in a linear scan.
 */
#include "media.h"

#include <array>

namespace zylemu {
namespace {

// Each entry gives code, width, height and cutMode in MediaEntry's field order; one kind may
// report several entries.
constexpr std::array<MediaEntry, 2> k4x6 = {{{0, 1844, 1240, 0}, {0, 1844, 1240, 4}}};
constexpr std::array<MediaEntry, 1> k35x5 = {{{1, 1548, 1088, 0}}};
constexpr std::array<MediaEntry, 1> k5x7 = {{{3, 1548, 2140, 0}}};
constexpr std::array<MediaEntry, 2> k6x8 = {{{6, 1844, 2434, 0}, {0, 1844, 1240, 0}}};
constexpr std::array<MediaEntry, 3> k6x9 = {{{5, 1844, 2740, 0}, {5, 1844, 2492, 2}, {0, 1844, 1240, 0}}};

// "none" has an empty span, which callers treat as nothing loaded.
constexpr std::array<MediaKind, 6> kMedia = {{
    {"4x6", k4x6},
    {"3.5x5", k35x5},
    {"5x7", k5x7},
    {"6x8", k6x8},
    {"6x9", k6x9},
    {"none", {}},
}};

}  // namespace

const MediaKind *findMedia(std::string_view name)
{
    for (const MediaKind &kind : kMedia)
        if (kind.name == name) return &kind;
    return nullptr;
}

std::span<const MediaKind> allMedia()
{
    return kMedia;
}

}  // namespace zylemu
