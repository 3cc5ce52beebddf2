#pragma once
// PNG files: any PNG read as 8-bit RGB (alpha composed over white), RGB
// written. Through libpng (png_io.cpp); on Windows read by WIC (wic_io.cpp),
// and writing is not built there.

#include <string>

#include "photo_fit.h"

namespace example {

// False with a reason when the file is no readable PNG.
bool readPng(const std::string &path, Image &image, std::string &error);
bool writePng(const std::string &path, const Image &image, std::string &error);

}  // namespace example
