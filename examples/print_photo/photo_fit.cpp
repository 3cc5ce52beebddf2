/*
 * Turns a decoded RGB photo into an image of the page's size. fitToPage compares how much of the
 * photo a cover-scale crop keeps, upright and turned a quarter, and rotates with rotateQuarter
 * when turning keeps more. It then derives one scale and centring offsets and hands them to
 * resample. resample maps each target pixel to a square footprint in source pixels, and either
 * averages the pixels under it or interpolates bilinearly, clamping reads at the edges.
 */
#include "photo_fit.h"

#include <algorithm>
#include <cmath>

namespace example {

Image rotateQuarter(const Image &in)
{
    Image out;
    out.width = in.height;
    out.height = in.width;
    out.rgb.resize(in.rgb.size());
    for (uint32_t y = 0; y < in.height; ++y)
        for (uint32_t x = 0; x < in.width; ++x) {
            // (x, y) goes to (height - 1 - y, x).
            const uint8_t *src = &in.rgb[(static_cast<size_t>(y) * in.width + x) * 3];
            // The output row is the input column x, and the output column counts from the right as
            // in.height - 1 - y. For example, in a 4x2 input, pixel (3,0) lands in row 3, column 1
            // of the 2x4 output.
            uint8_t *dst = &out.rgb[(static_cast<size_t>(x) * out.width + (in.height - 1 - y)) * 3];
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    return out;
}

namespace {

// Samples the source over the footprint of one target pixel.
Image resample(const Image &in, double scale, double offsetX, double offsetY, uint32_t width, uint32_t height)
{
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    // scale is target pixels per source pixel, so halving (scale 0.5) gives a step of 2 and takes
    // the averaging branch.
    const double step = 1.0 / scale;  // source pixels per target pixel
    // Coordinates outside the source are clamped to the nearest edge pixel, so footprints and
    // bilinear neighbours that spill over repeat the border pixel.
    auto at = [&](long x, long y, int c) -> double {
        x = std::clamp<long>(x, 0, static_cast<long>(in.width) - 1);
        y = std::clamp<long>(y, 0, static_cast<long>(in.height) - 1);
        return in.rgb[(static_cast<size_t>(y) * in.width + static_cast<size_t>(x)) * 3 + c];
    };
    for (uint32_t ty = 0; ty < height; ++ty)
        for (uint32_t tx = 0; tx < width; ++tx) {
            const double sx = offsetX + (tx + 0.5) * step;  // footprint centre in source pixels
            const double sy = offsetY + (ty + 0.5) * step;
            double sum[3] = {0, 0, 0};
            // A step of exactly 1 takes the bilinear branch, where sx falls on a pixel centre, ax
            // and ay are 0, and the source pixel is copied as it is.
            if (step > 1.0) {
                // Shrinking: average the source pixels under the footprint.
                const long x0 = static_cast<long>(std::floor(sx - step / 2)),
                           x1 = static_cast<long>(std::ceil(sx + step / 2));
                const long y0 = static_cast<long>(std::floor(sy - step / 2)),
                           y1 = static_cast<long>(std::ceil(sy + step / 2));
                // With step 2 and sx 3.0, the footprint runs from floor(2.0) = 2 to ceil(4.0) = 4
                // and averages columns 2 and 3. A non-integer step widens the footprint to whole
                // pixels. n counts positions, so clamped edge pixels count once per repeat.
                long n = 0;
                for (long y = y0; y < y1; ++y)
                    for (long x = x0; x < x1; ++x, ++n)
                        for (int c = 0; c < 3; ++c) sum[c] += at(x, y, c);
                for (double &s : sum) s /= static_cast<double>(n);
            } else {
                // Enlarging: bilinear between the four nearest pixels.
                const double fx = sx - 0.5, fy = sy - 0.5;
                // Subtracting half a pixel puts pixel centres on whole numbers, so (x, y) is the
                // upper-left neighbour and ax, ay are the weights toward the next column and row.
                const long x = static_cast<long>(std::floor(fx)), y = static_cast<long>(std::floor(fy));
                const double ax = fx - x, ay = fy - y;
                for (int c = 0; c < 3; ++c)
                    sum[c] = (1 - ay) * ((1 - ax) * at(x, y, c) + ax * at(x + 1, y, c)) +
                             ay * ((1 - ax) * at(x, y + 1, c) + ax * at(x + 1, y + 1, c));
            }
            uint8_t *dst = &out.rgb[(static_cast<size_t>(ty) * width + tx) * 3];
            // Each channel is rounded and clamped to 0-255 before narrowing to a byte.
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    return out;
}

// Share of the photo that stays on the page when it covers width x height.
double keptShare(uint32_t pw, uint32_t ph, uint32_t width, uint32_t height)
{
    // The cover scale is the larger ratio, so the scaled photo fills both sides of the page.
    // Example: a 4000x3000 photo on a 1000x1500 page gets scale 0.5 and keeps 2000x3000, which is
    // half of the photo. Turned to 3000x4000, it gets scale 0.375 and keeps about 2667x4000,
    // roughly 0.89.
    const double scale = std::max(double(width) / pw, double(height) / ph);
    return (width / scale) * (height / scale) / (double(pw) * ph);
}

}  // namespace

Image fitToPage(const Image &photo, uint32_t width, uint32_t height, bool *rotated)
{
    // The photo turns only when turning keeps strictly more, so a tie, such as a square photo,
    // stays upright.
    const bool turn =
        keptShare(photo.height, photo.width, width, height) > keptShare(photo.width, photo.height, width, height);
    if (rotated) *rotated = turn;
    // The turned copy lives in turnedPhoto so that src can refer to it. When there is no turn, src
    // refers to photo itself.
    const Image turnedPhoto = turn ? rotateQuarter(photo) : Image{};
    const Image &src = turn ? turnedPhoto : photo;
    const double scale = std::max(double(width) / src.width, double(height) / src.height);
    // Half of the source width the page does not cover is skipped on each side. In the upright
    // example, (4000 - 2000) / 2 = 1000 columns are cut from the left.
    const double offsetX = (src.width - width / scale) / 2;
    const double offsetY = (src.height - height / scale) / 2;
    return resample(src, scale, offsetX, offsetY, width, height);
}

}  // namespace example
