/*
 * Builds a white sheet of media.sheetLines() lines and copies each picture that is exactly
 * media.width x media.height into its half, starting at byte i * half.
 */
#include "sheet.h"

#include <algorithm>
#include <cstring>

namespace zylapp {

RgbImage composeSheet(const MediaKind &media, const RgbImage *first, const RgbImage *second)
{
    RgbImage sheet;
    sheet.width = media.width;
    sheet.height = media.sheetLines();
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 255);
    const size_t half = static_cast<size_t>(media.width) * media.height * 3;
    const RgbImage *pictures[] = {first, second};
    for (size_t i = 0; i < 2; ++i) {
        const RgbImage *p = pictures[i];
        if (!p || p->width != media.width || p->height != media.height) continue;
        // When the sheet holds fewer lines than two pictures, the second picture is not copied.
        if ((i + 1) * half > sheet.rgb.size()) break;
        std::memcpy(sheet.rgb.data() + i * half, p->rgb.data(), half);
    }
    return sheet;
}

}  // namespace zylapp
