#pragma once
// Test photos made by the tests themselves, with no image library: a
// hand-written APP1 EXIF segment that holds one orientation tag, a photo of
// four coloured quadrants, and turns and mirrors written as plain loops to
// compare against.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "photo_fit.h"

namespace phototest {

// The APP1 body of an EXIF block whose IFD0 holds `entries` entries, the
// orientation tag last with `orientation`; little- or big-endian.
inline std::vector<uint8_t> exifSegment(uint16_t orientation, bool littleEndian = true, int entries = 1)
{
    std::vector<uint8_t> s = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint16_t v) {
        if (littleEndian) {
            s.push_back(v & 0xFF);
            s.push_back(v >> 8);
        } else {
            s.push_back(v >> 8);
            s.push_back(v & 0xFF);
        }
    };
    auto u32 = [&](uint32_t v) {
        u16(littleEndian ? v & 0xFFFF : v >> 16);
        u16(littleEndian ? v >> 16 : v & 0xFFFF);
    };
    s.push_back(littleEndian ? 'I' : 'M');
    s.push_back(littleEndian ? 'I' : 'M');
    u16(42);
    u32(8);  // IFD0 right after the header
    u16(static_cast<uint16_t>(entries));
    for (int i = 0; i + 1 < entries; ++i) {  // other tags before it (ImageWidth, LONG)
        u16(0x0100);
        u16(4);
        u32(1);
        u32(640);
    }
    u16(0x0112);  // Orientation, SHORT, one value, left-aligned in the 4-byte field
    u16(3);
    u32(1);
    u16(orientation);
    u16(0);
    u32(0);  // no next IFD
    return s;
}

// Hand-made turns, written as plain loops.
inline example::Image turnClockwise(const example::Image &in)
{
    example::Image out;
    out.width = in.height;
    out.height = in.width;
    out.rgb.resize(in.rgb.size());
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)  // the left column, bottom up, becomes the top row
                out.rgb[(size_t(y) * out.width + x) * 3 + c] =
                    in.rgb[(size_t(in.height - 1 - x) * in.width + y) * 3 + c];
    return out;
}

inline example::Image mirror(const example::Image &in, bool leftRight)
{
    example::Image out = in;
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x) {
            const uint32_t sx = leftRight ? in.width - 1 - x : x, sy = leftRight ? y : in.height - 1 - y;
            for (int c = 0; c < 3; ++c)
                out.rgb[(size_t(y) * in.width + x) * 3 + c] = in.rgb[(size_t(sy) * in.width + sx) * 3 + c];
        }
    return out;
}

// A photo with four coloured quadrants (red top left, green top right, blue
// bottom left, yellow bottom right) on 8-pixel blocks, so that JPEG keeps
// the colours nearly exact and every turn or mirror is told apart.
inline example::Image quadrants(uint32_t width, uint32_t height)
{
    example::Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const uint8_t rgb[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 210}, {230, 220, 30}};
            const uint8_t *c = rgb[(bottom ? 2 : 0) + (right ? 1 : 0)];
            std::copy(c, c + 3, &image.rgb[(size_t(y) * width + x) * 3]);
        }
    return image;
}

}  // namespace phototest
