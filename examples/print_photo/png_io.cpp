/*
 * Reads and writes PNG files through libpng, into and out of Image's tightly packed 8-bit RGB
 * rows. Each function holds the FILE in a File, so it is closed on every return. Each creates the
 * libpng structs and then arms setjmp before the libpng calls that can raise an error. A longjmp
 * from inside libpng then lands in a branch that destroys the structs and reports failure.
 */
#include "png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace example {

namespace {

// Deleter for File, so fclose runs when the pointer leaves scope, including on the error returns
// after setjmp.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool readPng(const std::string &path, Image &image, std::string &error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        error = path + " is not a PNG file";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only created when the read struct exists, so a null info covers both
    // failures. png_destroy_read_struct is then given the png pointer, which may itself be null.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    // Declared before setjmp, so a jump back to setjmp never crosses its construction.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + " is damaged";
        return false;
    }
    png_init_io(png, file.get());
    // Tells libpng that the eight signature bytes checked above are already consumed from the
    // stream.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    // Whatever the file holds becomes 8-bit RGB over a white background.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Fields in order are index, red, green, blue and gray, so this is white at 8 bits per
    // channel, the depth the data has after strip_16.
    png_color_16 white{0, 255, 255, 255, 255};
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    // Makes png_read_image deliver all passes of an interlaced file, so the rows hold the whole
    // picture.
    png_set_interlace_handling(png);
    // Applies the requested transformations, so the width, height and rowbytes read next describe
    // the output rather than the file.
    png_read_update_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    // Image needs exactly three bytes per pixel. Any other row size left after the transformations
    // is refused rather than misread.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(image.width) * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": unsupported pixel layout";
        return false;
    }
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    rows.resize(image.height);
    // Each row pointer points into image.rgb, so libpng decodes straight into the final buffer.
    // rgb must not be resized after this.
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = &image.rgb[static_cast<size_t>(y) * image.width * 3];
    png_read_image(png, rows.data());
    // Reads the rest of the file after the image data. A libpng error there still jumps to the
    // damaged-file branch.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool writePng(const std::string &path, const Image &image, std::string &error)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    // Declares 8-bit RGB without interlacing, which matches writing one Image row per
    // png_write_row.
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level 9 gives the smallest files at the cost of the slowest compression.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, &image.rgb[static_cast<size_t>(y) * image.width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace example
