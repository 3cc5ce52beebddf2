#pragma once
// A photo file of either kind print_photo takes: PNG or JPEG, told apart by
// their first bytes, read as 8-bit RGB the way it is meant to be seen.

#include <string>

#include "photo_fit.h"

namespace example {

struct PhotoInfo {
    const char *kind = "";  // "PNG" or "JPEG"
    int orientation = 1;    // EXIF orientation applied (JPEG), 1 when none
};

// False with a reason when the file cannot be read or is neither kind.
bool readPhoto(const std::string &path, Image &image, PhotoInfo &info, std::string &error);

}  // namespace example
