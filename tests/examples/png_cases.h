#pragma once
// PNG files of every colour type and depth, as raw rows, with the 8-bit RGB
// that print_photo must read from them (alpha composed over white as libpng
// composes it). The Linux test writes them with libpng, the Windows test
// with a writer of its own, and both readers must give the same pixels.

#include <array>
#include <cstdint>
#include <vector>

namespace phototest {

// The colour types as PNG numbers them.
enum PngColorType : int { kPngGrey = 0, kPngRgb = 2, kPngPalette = 3, kPngGreyAlpha = 4, kPngRgbAlpha = 6 };

struct PngCase {
    const char *name;
    int colorType;
    int depth;
    std::vector<uint8_t> row;  // one row of two pixels
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> alphas;  // tRNS of a palette
    std::vector<uint8_t> rgb;     // expected, both pixels
};

inline std::vector<PngCase> pngCases()
{
    return {
        {"rgb 8-bit", kPngRgb, 8, {10, 20, 30, 200, 210, 220}, {}, {}, {10, 20, 30, 200, 210, 220}},
        {"rgb 16-bit",
         kPngRgb,
         16,
         {0x0A, 0x11, 0x14, 0x22, 0x1E, 0x33, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x7F},
         {},
         {},
         {10, 20, 30, 255, 0, 128}},
        {"grey 8-bit", kPngGrey, 8, {0, 77}, {}, {}, {0, 0, 0, 77, 77, 77}},
        {"grey 1-bit", kPngGrey, 1, {0x40}, {}, {}, {0, 0, 0, 255, 255, 255}},
        {"palette", kPngPalette, 8, {1, 0}, {{1, 2, 3}, {90, 80, 70}}, {}, {90, 80, 70, 1, 2, 3}},
        // Alpha is composed over white: 0 shows white, 255 the colour.
        {"rgba", kPngRgbAlpha, 8, {100, 50, 0, 0, 100, 50, 0, 255}, {}, {}, {255, 255, 255, 100, 50, 0}},
        // Between the two, rounded as libpng rounds.
        {"rgba partly transparent",
         kPngRgbAlpha,
         8,
         {100, 50, 0, 128, 200, 250, 10, 64},
         {},
         {},
         {177, 152, 127, 241, 254, 194}},
        {"grey with alpha", kPngGreyAlpha, 8, {0, 0, 60, 255}, {}, {}, {255, 255, 255, 60, 60, 60}},
        {"grey partly transparent", kPngGreyAlpha, 8, {60, 100, 0, 1}, {}, {}, {179, 179, 179, 254, 254, 254}},
        {"palette with transparency",
         kPngPalette,
         8,
         {0, 1},
         {{9, 9, 9}, {40, 50, 60}},
         {0},
         {255, 255, 255, 40, 50, 60}},
    };
}

}  // namespace phototest
