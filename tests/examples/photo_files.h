#pragma once
// Photo files made by the tests themselves: JPEG files with libjpeg (with
// the samples of photo_samples.h), and plain decoding of a JPEG (no
// orientation applied) to compare against.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "jpeg_file.h"
#include "photo_fit.h"
#include "photo_samples.h"

namespace phototest {

// Writes an RGB JPEG (4:4:4, so colours stay sharp) with an optional APP1
// segment.
inline bool writeJpeg(const std::string &path, const example::Image &image, const std::vector<uint8_t> &app1 = {},
                      int quality = 95)
{
    ztest::JpegOptions options;
    options.quality = quality;
    options.app1 = app1;
    return ztest::writeRgbJpeg(path, image.width, image.height, image.rgb.data(), options);
}

// Decodes a JPEG as stored, ignoring any EXIF.
inline bool decodeJpegAsStored(const std::string &path, example::Image &image)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    jpeg_decompress_struct info{};
    ztest::JpegErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ztest::jumpOnJpegError;
    bool ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        image.width = info.output_width;
        image.height = info.output_height;
        image.rgb.assign(size_t(image.width) * image.height * 3, 0);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &image.rgb[size_t(info.output_scanline) * image.width * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        ok = true;
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return ok;
}

}  // namespace phototest
