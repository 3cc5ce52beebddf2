#pragma once
// Writes test photos as RGB JPEG files with libjpeg (the caller links it).
// libjpeg's errors come back as false instead of ending the process.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace ztest {

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void jumpOnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

struct JpegOptions {
    int quality = 95;
    bool fullChroma = true;     // 4:4:4, so colours stay sharp; else libjpeg's 4:2:0
    bool progressive = false;   // libjpeg's simple progression instead of one baseline scan
    std::vector<uint8_t> app1;  // an APP1 segment's body, written when not empty
};

// width x height pixels of three bytes, row after row.
inline bool writeRgbJpeg(const std::string &path, uint32_t width, uint32_t height, const uint8_t *rgb,
                         const JpegOptions &options = {})
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnJpegError;
    bool ok = false;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = width;
        info.image_height = height;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, options.quality, TRUE);
        if (options.fullChroma)
            for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        if (options.progressive) jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        if (!options.app1.empty())
            jpeg_write_marker(&info, JPEG_APP0 + 1, options.app1.data(), static_cast<unsigned>(options.app1.size()));
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<uint8_t *>(&rgb[size_t(info.next_scanline) * width * 3]);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        ok = true;
    }
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return ok;
}

}  // namespace ztest
