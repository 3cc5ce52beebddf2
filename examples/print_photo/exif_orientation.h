#pragma once
// The EXIF orientation of a photo: where its top-left corner belongs, read
// from the APP1 "Exif" segment of a JPEG file, and turning the decoded pixels
// the way a viewer shows them.

#include <cstddef>
#include <cstdint>

#include "photo_fit.h"

namespace example {

// The orientation tag (0x0112) of IFD0 in the body of an APP1 segment (the
// bytes after the marker and its length, starting with "Exif\0\0"): 1 to 8,
// or 1 when the segment holds no EXIF, no such tag or an invalid value. Every
// offset is checked against the segment: any bytes are safe to pass.
int exifOrientation(const uint8_t *segment, size_t size);

// The image as it is meant to be seen, for orientation 1 to 8 (EXIF's
// numbering: 2 mirrored, 3 turned half, 4 flipped, 5 transposed, 6 needs a
// quarter turn clockwise, 7 transversed, 8 needs a quarter turn
// anticlockwise). Other values return the image unchanged.
Image applyOrientation(const Image &stored, int orientation);

}  // namespace example
