#pragma once
// Fitting a photo to a paper format: rotate when the orientations differ,
// scale so the photo covers the page, crop the centre.

#include <cstdint>
#include <vector>

namespace example {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // width x height pixels, 3 bytes each, top line first
};

// A quarter turn clockwise.
Image rotateQuarter(const Image &in);

// The photo scaled to cover width x height (keeping its aspect ratio) with
// the overflow cut off evenly on both sides; turned a quarter first when
// that keeps more of it. Area averaging when shrinking, bilinear when
// enlarging.
Image fitToPage(const Image &photo, uint32_t width, uint32_t height, bool *rotated);

}  // namespace example
