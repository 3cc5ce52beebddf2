#pragma once
// The EXIF orientation of a photo: where its top-left corner belongs, read
// from the APP1 "Exif" segment of a JPEG file, and turning the decoded pixels
// the way a viewer shows them. The segments are read from the file's own
// bytes, whatever decodes the pixels (libjpeg on Linux, WIC on Windows,
// whose metadata reader under Wine does not give the orientation).

#include <cstddef>
#include <cstdint>
#include <string>

#include "photo_fit.h"

namespace example {

// The orientation of a JPEG file's bytes: the first APP1 "Exif" segment
// before the image data (the start of scan) whose orientation is not 1, else
// 1. Bytes that are no JPEG, a segment length that runs past the end or
// anything else out of place ends the search with 1; every read is checked
// against `size`.
int jpegOrientation(const uint8_t *file, size_t size);
// The same for a file, read segment by segment (only the APP1 segments are
// kept in memory); 1 when it cannot be read.
int jpegFileOrientation(const std::string &path);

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
