// Draws the sample test chart that the demo prints: colour bars, a grey
// wedge, colour ramps, a hue disc and fine line patterns over a soft
// background. Everything is computed here; no outside image is used.
//
//   make_sample_chart out.png

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "png_io.h"

namespace {

using example::Image;

constexpr uint32_t kWidth = 1500;
constexpr uint32_t kHeight = 1000;

void put(Image &im, uint32_t x, uint32_t y, double r, double g, double b)
{
    uint8_t *p = &im.rgb[(static_cast<size_t>(y) * im.width + x) * 3];
    p[0] = static_cast<uint8_t>(std::clamp(std::lround(r), 0L, 255L));
    p[1] = static_cast<uint8_t>(std::clamp(std::lround(g), 0L, 255L));
    p[2] = static_cast<uint8_t>(std::clamp(std::lround(b), 0L, 255L));
}

// Hue (0-1), saturation and value to RGB in 0-255.
void hsv(double h, double s, double v, double &r, double &g, double &b)
{
    const double i = std::floor(h * 6), f = h * 6 - i;
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (static_cast<int>(i) % 6) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    r *= 255, g *= 255, b *= 255;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    Image im;
    im.width = kWidth;
    im.height = kHeight;
    im.rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);

    // Background: an evening sky fading into warm light.
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const double t = double(y) / kHeight, u = double(x) / kWidth;
            put(im, x, y, 40 + 200 * t + 15 * u, 70 + 120 * t, 150 + 60 * (1 - t));
        }

    // Colour bars across the top.
    const double bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (uint32_t y = 40; y < 220; ++y)
        for (uint32_t x = 60; x < 1440; ++x) {
            const double *c = bars[(x - 60) * 8 / 1380];
            put(im, x, y, c[0], c[1], c[2]);
        }

    // Grey wedge of 16 steps.
    for (uint32_t y = 250; y < 340; ++y)
        for (uint32_t x = 60; x < 1440; ++x) {
            const double v = ((x - 60) * 16 / 1380) * 17.0;
            put(im, x, y, v, v, v);
        }

    // Smooth ramps: red, green, blue and grey.
    for (uint32_t ramp = 0; ramp < 4; ++ramp)
        for (uint32_t y = 370 + ramp * 50; y < 410 + ramp * 50; ++y)
            for (uint32_t x = 60; x < 860; ++x) {
                const double v = (x - 60) * 255.0 / 799;
                put(im, x, y, ramp == 0 || ramp == 3 ? v : 0, ramp == 1 || ramp == 3 ? v : 0,
                    ramp == 2 || ramp == 3 ? v : 0);
            }

    // Hue disc: hue around, saturation outward.
    const double cx = 1160, cy = 560, radius = 190;
    for (uint32_t y = 360; y < 760; ++y)
        for (uint32_t x = 960; x < 1360; ++x) {
            const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
            if (d > radius) continue;
            double r, g, b;
            hsv((std::atan2(dy, dx) + M_PI) / (2 * M_PI), d / radius, 1.0, r, g, b);
            put(im, x, y, r, g, b);
        }

    // Fine patterns: one-pixel lines, two-pixel lines, a checkerboard and
    // rings, where sharpening shows.
    for (uint32_t y = 600; y < 940; ++y)
        for (uint32_t x = 60; x < 860; ++x) {
            double v;
            if (x < 260)
                v = (x % 2) ? 255 : 0;
            else if (x < 460)
                v = (y / 2 % 2) ? 255 : 0;
            else if (x < 660)
                v = ((x / 8 + y / 8) % 2) ? 230 : 25;
            else {
                const double dx = x - 760.0, dy = y - 770.0;
                v = 128 + 127 * std::cos((dx * dx + dy * dy) / 300.0);
            }
            put(im, x, y, v, v, v);
        }

    // Warm and cool patches of everyday colours.
    const double patches[6][3] = {{224, 172, 140}, {198, 134, 100}, {120, 160, 80},
                                  {90, 120, 170},  {230, 200, 60},  {170, 60, 50}};
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t y = 800; y < 940; ++y)
            for (uint32_t x = 900 + k * 90; x < 975 + k * 90; ++x)
                put(im, x, y, patches[k][0], patches[k][1], patches[k][2]);

    std::string error;
    if (!example::writePng(argv[1], im, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
