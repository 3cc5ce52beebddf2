#pragma once
// JPEG files: any JPEG (colour, grey, CMYK) read as 8-bit RGB and turned
// upright by its EXIF orientation. Decoded by libjpeg(-turbo) (jpeg_io.cpp),
// on Windows by WIC (wic_io.cpp).

#include <string>

#include "photo_fit.h"

namespace example {

// False with a reason when the file is no readable JPEG. *orientation, when
// given, receives the EXIF orientation that was applied (1 when none).
bool readJpeg(const std::string &path, Image &image, std::string &error, int *orientation = nullptr);

}  // namespace example
