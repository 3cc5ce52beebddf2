#include "jpeg_io.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "exif_orientation.h"

namespace example {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the reader with the library's message.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Larger photos are refused before their pixels are allocated.
constexpr uint64_t kMaxPixels = 200'000'000;

void onMessage(j_common_ptr, int) {}  // warnings of damaged but readable files stay quiet

// CMYK as Adobe writes it (inverted) or plain, to RGB.
void cmykToRgb(const uint8_t *cmyk, uint8_t *rgb, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<uint8_t>(v * k / 255u);
        }
    }
}

// The decoding itself, kept free of objects with destructors so that the
// jump out of libjpeg skips nothing that needs cleaning up.
bool decode(std::FILE *file, jpeg_decompress_struct &info, ErrorManager &errors, Image &image,
            std::vector<uint8_t> &row)
{
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (uint64_t(info.image_width) * info.image_height > kMaxPixels) {
        std::snprintf(errors.message, sizeof errors.message, "%u x %u pixels is more than a photo printer takes",
                      info.image_width, info.image_height);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = info.output_width;
    image.height = info.output_height;
    image.rgb.resize(size_t(image.width) * image.height * 3);
    row.resize(size_t(image.width) * 4);
    while (info.output_scanline < info.output_height) {
        uint8_t *line = &image.rgb[size_t(info.output_scanline) * image.width * 3];
        JSAMPROW target = cmyk ? row.data() : line;
        jpeg_read_scanlines(&info, &target, 1);
        if (cmyk) cmykToRgb(row.data(), line, image.width, info.saw_Adobe_marker != 0);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool readJpeg(const std::string &path, Image &image, std::string &error, int *orientation)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    Image stored;
    std::vector<uint8_t> row;
    const bool ok = decode(file, info, errors, stored, row);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (!ok) {
        error = path + " is damaged (" + errors.message + ")";
        return false;
    }
    // The orientation from the file's own segments, as on Windows.
    const int found = jpegFileOrientation(path);
    image = applyOrientation(stored, found);
    if (orientation) *orientation = found;
    return true;
}

}  // namespace example
