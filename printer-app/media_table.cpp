#include "media_table.h"

#include <cmath>
#include <cstring>

namespace zylapp {

namespace {

constexpr MediaKind kMedia[] = {
    {"na_index-4x6_4x6in", "4x6", 0, 1844, 1240, 10160, 15240},
    {"oe_photo-l_3.5x5in", "3.5x5", 1, 1548, 1088, 8890, 12700},
    {"na_5x7_5x7in", "5x7", 3, 1548, 2140, 12700, 17780},
    {"na_index-4x6-ext_6x8in", "6x8", 6, 1844, 2434, 15240, 20320},
    {"na_6x9_6x9in", "6x9", 5, 1844, 2740, 15240, 22860},
};

bool near(double a, double b) { return std::fabs(a - b) <= 0.02 * b; }

}  // namespace

std::span<const MediaKind> mediaKinds() { return kMedia; }

const MediaKind *findMediaByName(const char *pwgName)
{
    if (!pwgName)
        return nullptr;
    for (const MediaKind &m : kMedia)
        if (std::strcmp(m.pwgName, pwgName) == 0)
            return &m;
    return nullptr;
}

const MediaKind *findMediaByEntry(uint8_t mediaCode, uint16_t width, uint16_t height, uint8_t cutMode)
{
    if (cutMode != 0)
        return nullptr;
    for (const MediaKind &m : kMedia)
        if (m.mediaCode == mediaCode && m.width == width && m.height == height)
            return &m;
    return nullptr;
}

const MediaKind *findMediaBySize(double widthInches, double heightInches)
{
    for (const MediaKind &m : kMedia) {
        const double w = m.sizeWidth / 2540.0, l = m.sizeLength / 2540.0;
        if ((near(widthInches, w) && near(heightInches, l)) || (near(widthInches, l) && near(heightInches, w)))
            return &m;
    }
    return nullptr;
}

}  // namespace zylapp
