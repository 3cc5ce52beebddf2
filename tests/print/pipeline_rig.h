#pragma once
// A device state and an image pipeline whose sender records what it is
// handed, for testing the pipeline without a printer.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/device_state.h"
#include "print/image_pipeline.h"

namespace zyl::test {

struct PipelineRig {
    std::unique_ptr<DeviceState> state = std::make_unique<DeviceState>();
    std::unique_ptr<ImagePipeline> pipeline = std::make_unique<ImagePipeline>(*state);
    std::vector<std::vector<uint8_t>> pieces; // every hand-over, in order
    int failAtPiece = -1;                     // the sender fails this hand-over

    PipelineRig()
    {
        for (auto &t : state->preTables)
            for (int i = 0; i < 256; ++i)
                t[i] = static_cast<uint8_t>(i);
        std::memcpy(state->postTables, state->preTables, sizeof state->postTables);
        pipeline->setSender(&PipelineRig::record, this);
    }

    void image(uint16_t width, uint16_t height, uint16_t format = 3)
    {
        state->imageWidth = width;
        state->imageHeight = height;
        state->imageFormat = format;
        state->components = 3;
        state->rowCounter = 0;
    }

    std::vector<uint8_t> sent() const
    {
        std::vector<uint8_t> all;
        for (const auto &p : pieces)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    static int record(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult)
    {
        auto *rig = static_cast<PipelineRig *>(context);
        if (static_cast<int>(rig->pieces.size()) == rig->failAtPiece) {
            rig->failAtPiece = -1;
            *size = 0;
            if (rResult)
                *rResult = 2600;
            return 0;
        }
        rig->pieces.emplace_back(data, data + *size);
        if (rResult)
            *rResult = 0;
        return 1;
    }
};

// The expected filtered image, computed from the definition: each output
// component is the kernel applied to its 3 x 3 neighbourhood, with white
// (255) outside the image, divided by 100 toward zero and clamped. With
// swapOut, components 0 and 2 of each result pixel change places.
inline std::vector<uint8_t> referenceFilter(const std::vector<uint8_t> &img, int width, int height,
                                            const int32_t *k, bool swapOut)
{
    auto at = [&](int y, int x, int c) -> int64_t {
        if (y < 0 || y >= height || x < 0 || x >= width)
            return 255;
        return img[(static_cast<size_t>(y) * width + x) * 3 + c];
    };
    std::vector<uint8_t> out(img.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int64_t s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        s += k[(dy + 1) * 3 + (dx + 1)] * at(y + dy, x + dx, c);
                int64_t v = s / 100;
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                const int to = swapOut ? 2 - c : c;
                out[(static_cast<size_t>(y) * width + x) * 3 + to] = static_cast<uint8_t>(v);
            }
    return out;
}

} // namespace zyl::test
