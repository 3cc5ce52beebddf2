#pragma once
// The expected result of the 3 x 3 sharpening filter, computed straight from
// its definition, for comparing the pipeline's output with.

#include <cstdint>
#include <vector>

namespace zyl::test {

// The expected filtered image, computed from the definition: each output
// component is the kernel applied to its 3 x 3 neighbourhood, with white
// (255) outside the image, divided by 100 toward zero and clamped. With
// swapOut, components 0 and 2 of each result pixel change places.
inline std::vector<uint8_t> referenceFilter(const std::vector<uint8_t> &img, int width, int height, const int32_t *k,
                                            bool swapOut)
{
    auto at = [&](int y, int x, int c) -> int64_t {
        if (y < 0 || y >= height || x < 0 || x >= width) return 255;
        return img[(static_cast<size_t>(y) * width + x) * 3 + c];
    };
    std::vector<uint8_t> out(img.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int64_t s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) s += k[(dy + 1) * 3 + (dx + 1)] * at(y + dy, x + dx, c);
                int64_t v = s / 100;
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                const int to = swapOut ? 2 - c : c;
                out[(static_cast<size_t>(y) * width + x) * 3 + to] = static_cast<uint8_t>(v);
            }
    return out;
}

}  // namespace zyl::test
