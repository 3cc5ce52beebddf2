/*
 * Holds the fixed table of paper entries the printer knows and four lookups into it, by IPP media
 * name and type, by IPP dimensions, by the printer's paper entry bytes, and by a page's physical
 * size. Every lookup scans the table in order and returns a pointer into it or null, so the first
 * matching row decides.
 */
#include "media_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zylapp {

namespace {

// One name appears twice: the untyped row serves plain 4x6 requests, and the typed row is chosen
// only with kTwoImageType.
constexpr MediaKind kMedia[] = {
    // pwgName, shortName, mediaType, code, width, height, entryHeight, cut, mode, size
    {"na_index-4x6_4x6in", "4x6", nullptr, 0, 1844, 1240, 1240, 0, SheetMode::Single, 10160, 15240},
    {"oe_photo-l_3.5x5in", "3.5x5", nullptr, 1, 1548, 1088, 1088, 0, SheetMode::Single, 8890, 12700},
    {"na_5x7_5x7in", "5x7", nullptr, 3, 1548, 2140, 2140, 0, SheetMode::Single, 12700, 17780},
    {"na_index-4x6-ext_6x8in", "6x8", nullptr, 6, 1844, 2434, 2434, 0, SheetMode::Single, 15240, 20320},
    {"na_6x9_6x9in", "6x9", nullptr, 5, 1844, 2740, 2740, 0, SheetMode::Single, 15240, 22860},
    {"na_index-4x6_4x6in", "6x9", kTwoImageType, 5, 1844, 1240, 1240, 2, SheetMode::TwoImage, 10160, 15240},
    {"oe_2x6_2x6in", "4x6", nullptr, 0, 1844, 620, 1240, 4, SheetMode::Split, 5080, 15240},
};

bool near(double a, double b)
{
    // The tolerance is relative to b, the table value. Example: 4.05 against 4.0 differs by 0.05,
    // which is within 0.08, so it matches.
    return std::fabs(a - b) <= 0.02 * b;
}

}  // namespace

std::span<const MediaKind> mediaKinds()
{
    return kMedia;
}

const MediaKind *findMediaByName(const char *pwgName, const char *mediaType)
{
    if (!pwgName) return nullptr;
    const bool typed = mediaType && *mediaType;
    const MediaKind *plain = nullptr;
    for (const MediaKind &m : kMedia) {
        if (std::strcmp(m.pwgName, pwgName) != 0) continue;
        // A typed row wins as soon as its type matches. Example: na_index-4x6_4x6in with
        // kTwoImageType gives the TwoImage row, while with photographic-glossy or no type it gives
        // the single 4x6 row.
        if (m.mediaType && typed && std::strcmp(m.mediaType, mediaType) == 0) return &m;
        // The first untyped row with the name is kept as the fallback.
        if (!m.mediaType && !plain) plain = &m;
    }
    return plain;
}

const MediaKind *findMediaByDimensions(int sizeWidth, int sizeLength, const char *mediaType)
{
    // 100 hundredths of a millimetre is the 1 mm tolerance.
    auto close = [](int a, int b) { return std::abs(a - b) <= 100; };
    for (const MediaKind &m : kMedia)
        if ((close(m.sizeWidth, sizeWidth) && close(m.sizeLength, sizeLength)) ||
            (close(m.sizeWidth, sizeLength) && close(m.sizeLength, sizeWidth)))
            return findMediaByName(m.pwgName, mediaType);
    return nullptr;
}

const MediaKind *findMediaByEntry(uint8_t mediaCode, uint16_t width, uint16_t height, uint8_t cutMode)
{
    for (const MediaKind &m : kMedia)
        if (m.mediaCode == mediaCode && m.width == width && m.entryHeight == height && m.cutMode == cutMode) return &m;
    return nullptr;
}

const MediaKind *findMediaBySize(double widthInches, double heightInches)
{
    for (const MediaKind &m : kMedia) {
        // Paired rows are skipped, so a 2x6 page matches nothing.
        if (m.paired()) continue;
        // 2540 hundredths of a millimetre make an inch. Example: 15240 / 2540 = 6.0 inches.
        const double w = m.sizeWidth / 2540.0, l = m.sizeLength / 2540.0;
        if ((near(widthInches, w) && near(heightInches, l)) || (near(widthInches, l) && near(heightInches, w)))
            return &m;
    }
    return nullptr;
}

}  // namespace zylapp
