// JPEG pictures through libjpeg, row by row, reduced while decoding when
// the print is smaller than the picture. libjpeg reports fatal errors by
// longjmp, so the decoding runs in a function that holds no C++ objects
// across setjmp: its buffers are malloc'ed and freed on both paths.
//
// libjpeg only warns about damaged or missing picture data and goes on with
// grey in its place; such a picture is refused here, as is one whose
// decoding needs more memory than kJpegMemoryLimit (libjpeg then asks for a
// backing store, which this build of it does not have).
#include "image_fit.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "exif_orientation.h"

namespace zylapp {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool memory = false;  // the error was the memory limit
};

void onError(j_common_ptr info)
{
    ErrorManager *e = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, e->message);
    e->memory = info->err->msg_code == JERR_NO_BACKING_STORE || info->err->msg_code == JERR_OUT_OF_MEMORY;
    longjmp(e->jump, 1);
}

// Warnings that say nothing about the picture data: a newer JFIF revision,
// an unknown Adobe colour transform code, a damaged ICC marker (the
// application does not use embedded profiles).
constexpr int kHarmlessWarnings[] = {JWRN_JFIF_MAJOR, JWRN_ADOBE_XFORM, JWRN_BOGUS_ICC};

void onMessage(j_common_ptr info, int level)
{
    if (level >= 0) return;  // trace messages
    for (int code : kHarmlessWarnings)
        if (info->err->msg_code == code) return;
    onError(info);
}

// Adobe CMYK JPEGs store inverted values.
void cmykToRgb(const uint8_t *cmyk, uint8_t *rgb, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x) {
        unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[3 * x] = static_cast<uint8_t>(c * k / 255);
        rgb[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
        rgb[3 * x + 2] = static_cast<uint8_t>(y * k / 255);
    }
}

// The EXIF orientation from the APP1 segments libjpeg kept.
int orientationOf(const jpeg_decompress_struct &info)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) {
            const int o = example::exifOrientation(m->data, m->data_length);
            if (o != 1) return o;
        }
    return 1;
}

// The eighths (1 to 8) of its size a picture is decoded at for a print at
// `scale`: the fewest that still give at least `scale`.
unsigned eighthsFor(double scale)
{
    if (!(scale > 0.0) || scale >= 1.0) return 8;
    return static_cast<unsigned>(std::clamp(std::ceil(scale * 8.0 - 1e-9), 1.0, 8.0));
}

// Returns 0 on success, 1 on a decoding error (message in e.message), 2 when
// the target refused the size (message in refusal).
int decode(FILE *file, DecodeTarget &target, ErrorManager &e, std::string &refusal)
{
    jpeg_decompress_struct info;
    uint8_t *volatile line = nullptr;
    uint8_t *volatile rgb = nullptr;
    info.err = jpeg_std_error(&e.base);
    e.base.error_exit = onError;
    e.base.emit_message = onMessage;
    e.message[0] = '\0';
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(line);
        std::free(rgb);
        return 1;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kJpegMemoryLimit;
    jpeg_stdio_src(&info, file);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (!target.begin(info.image_width, info.image_height, orientationOf(info), refusal)) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    // libjpeg reduces in its inverse DCT, in eighths: decoding at the
    // smallest eighth that is still at least as large as the print skips
    // most of the decoding work and the averaging of full-size rows.
    const unsigned eighths = eighthsFor(target.decodeScale());
    if (eighths < 8) {
        info.scale_num = eighths;
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
        target.decodedAt(info.output_width, info.output_height);
    }
    jpeg_start_decompress(&info);
    const uint32_t width = info.output_width;
    line = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(width) * info.output_components));
    rgb = cmyk ? static_cast<uint8_t *>(std::malloc(static_cast<size_t>(width) * 3)) : nullptr;
    if (!line || (cmyk && !rgb)) {
        std::snprintf(e.message, sizeof e.message, "out of memory");
        longjmp(e.jump, 1);
    }
    const bool inverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) {
            cmykToRgb(line, rgb, width, inverted);
            target.row(rgb);
        } else {
            target.row(line);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(line);
    std::free(rgb);
    return 0;
}

}  // namespace

bool readJpeg(std::FILE *file, DecodeTarget &target, std::string &error)
{
    ErrorManager e;
    std::string refusal;
    const int result = decode(file, target, e, refusal);
    if (result == 1 && e.memory)
        error = "The JPEG picture needs more than " + std::to_string(kJpegMemoryLimit >> 20) +
                " MB to decode, more than this printer accepts.";
    else if (result == 1)
        error = std::string("The JPEG file is damaged: ") + e.message + ".";
    else if (result == 2)
        error = refusal;
    return result == 0;
}

bool readJpeg(const std::string &path, DecodeTarget &target, std::string &error)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "The JPEG file cannot be opened.";
        return false;
    }
    const bool ok = readJpeg(file, target, error);
    std::fclose(file);
    return ok;
}

}  // namespace zylapp
