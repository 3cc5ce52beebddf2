// PNG pictures through libpng, row by row: every colour type and depth is
// turned into 8-bit RGB, transparency is laid on white. Interlaced pictures
// need all passes before a row is complete, so they are read whole (their
// size is bounded by the target's limits).
#include "image_fit.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <png.h>

namespace zylapp {

namespace {

// Interlaced pictures are held whole; beyond this they are refused.
constexpr size_t kMaxInterlacedBytes = size_t{160} << 20;

// Reached through libpng's error pointer; it holds the text of the failure for readPng's message.
struct ErrorState {
    char message[256];
};

// libpng does not allow an error handler to return, so this jumps back to the setjmp in decode,
// which frees everything.
void onError(png_structp png, png_const_charp message)
{
    ErrorState *state = static_cast<ErrorState *>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped, and decoding goes on.
void onWarning(png_structp, png_const_charp) {}

// Returns 0 when every row went to the target, 1 on a libpng failure (its text in state), and 2
// when the target refused the size (its reason in refusal).
int decode(FILE *file, DecodeTarget &target, ErrorState &state, std::string &refusal)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    // Marked volatile because it is assigned after setjmp and read after a longjmp; otherwise its
    // value there would be indeterminate.
    uint8_t *volatile buffer = nullptr;
    // A non-zero return from setjmp means onError jumped back; every failure below ends here.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(buffer);
        return 1;
    }
    png_init_io(png, file);
    // The decoder's own limits stay above ours so that our message is given.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    // The target gets the size before any transform or row buffer, so a picture it refuses takes
    // no memory.
    if (!target.begin(width, height, 1, refusal)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 2;
    }
    // Palette and low-depth grey become 8-bit samples, tRNS becomes alpha, 16-bit is cut to 8, and
    // grey is widened to RGB; the background step then blends alpha onto white and drops it,
    // leaving 3 bytes a pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_color_16 white = {0, 65535, 65535, 65535, 65535};
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    // Adam7 interlacing gives 7 passes; other pictures give 1.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // target.row takes width * 3 bytes, so any other layout from the transforms is turned into a
    // failure.
    if (rowBytes != static_cast<size_t>(width) * 3) {
        std::snprintf(state.message, sizeof state.message, "unexpected row layout");
        png_longjmp(png, 1);
    }
    if (passes > 1) {
        // The limit is 160 MiB: 4000 x 3000 RGB needs 36 MB and passes, while anything over about
        // 55.9 million pixels is refused.
        if (rowBytes * height > kMaxInterlacedBytes) {
            std::snprintf(state.message, sizeof state.message, "an interlaced picture this large is not accepted");
            png_longjmp(png, 1);
        }
        buffer = static_cast<uint8_t *>(std::malloc(rowBytes * height));
        if (!buffer) {
            std::snprintf(state.message, sizeof state.message, "out of memory");
            png_longjmp(png, 1);
        }
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t y = 0; y < height; ++y) png_read_row(png, buffer + rowBytes * y, nullptr);
        for (uint32_t y = 0; y < height; ++y) target.row(buffer + rowBytes * y);
    } else {
        buffer = static_cast<uint8_t *>(std::malloc(rowBytes));
        if (!buffer) {
            std::snprintf(state.message, sizeof state.message, "out of memory");
            png_longjmp(png, 1);
        }
        for (uint32_t y = 0; y < height; ++y) {
            png_read_row(png, buffer, nullptr);
            target.row(buffer);
        }
    }
    // This reads the chunks after the image data; a failure there still jumps to the cleanup.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(buffer);
    return 0;
}

}  // namespace

bool readPng(std::FILE *file, DecodeTarget &target, std::string &error)
{
    ErrorState state{};
    std::string refusal;
    // state.message is used only for result 1; it starts empty because state is zero-initialised.
    const int result = decode(file, target, state, refusal);
    if (result == 1)
        error = std::string("The PNG file is damaged: ") + state.message + ".";
    else if (result == 2)
        error = refusal;
    return result == 0;
}

bool readPng(const std::string &path, DecodeTarget &target, std::string &error)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "The PNG file cannot be opened.";
        return false;
    }
    const bool ok = readPng(file, target, error);
    std::fclose(file);
    return ok;
}

}  // namespace zylapp
