/*
 * Picks the reader for a photo from its first bytes. The eight-byte PNG signature sends it to
 * readPng, and the three bytes FF D8 FF send it to readJpeg, which also reports the EXIF
 * orientation it applied. Anything else fails with a message in error.
 */
#include "photo_file.h"

#include <cstdio>
#include <cstring>

#include "jpeg_io.h"
#include "png_io.h"

namespace example {

bool readPhoto(const std::string &path, Image &image, PhotoInfo &info, std::string &error)
{
    unsigned char head[8] = {};
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    const size_t got = std::fread(head, 1, sizeof head, file);
    // The file is closed before the chosen reader reopens it by path. A file shorter than eight
    // bytes can still be taken as JPEG when at least three bytes were read.
    std::fclose(file);
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got == sizeof head && std::memcmp(head, kPng, sizeof kPng) == 0) {
        info = {"PNG", 1};
        return readPng(path, image, error);
    }
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        info = {"JPEG", 1};
        return readJpeg(path, image, error, &info.orientation);
    }
    error = path + " is neither a PNG nor a JPEG file";
    return false;
}

}  // namespace example
