#pragma once
// The sheet of the two-image and split modes: two pictures of the media's
// picture size stacked in its lines, the first in lines 0 to height - 1, the
// second right below it, with no margin between them (each picture is
// printed borderless up to the cut). A missing picture leaves its half white.
// For a single-picture media the sheet is the picture itself.

#include "image_fit.h"
#include "media_table.h"

namespace zylapp {

// `first` and `second` are media.width x media.height pictures or null.
RgbImage composeSheet(const MediaKind &media, const RgbImage *first, const RgbImage *second);

}  // namespace zylapp
