/*
 * Builds a DeviceState and an ImagePipeline on it, gives the state identity pre and post tables,
 * and installs the static record as the pipeline's sender, so each hand-over is copied into
 * pieces. Tests set the image with image(), call chooseStage and runStage on pipeline, then read
 * the joined output with sent().
 */
#pragma once
// A device state and an image pipeline whose sender records what it is
// handed, for testing the pipeline without a printer.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "print/device_state.h"
#include "print/image_pipeline.h"
#include "reference_filter.h"

namespace zyl::test {

struct PipelineRig {
    // Declared before pipeline, so it is built first and exists when the pipeline takes *state.
    std::unique_ptr<DeviceState> state = std::make_unique<DeviceState>();
    std::unique_ptr<ImagePipeline> pipeline = std::make_unique<ImagePipeline>(*state);
    std::vector<std::vector<uint8_t>> pieces;  // every hand-over, in order
    int failAtPiece = -1;                      // the sender fails this hand-over

    PipelineRig()
    {
        // Each table maps every byte to itself.
        for (auto &t : state->preTables)
            for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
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
        for (const auto &p : pieces) all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    static int record(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult)
    {
        auto *rig = static_cast<PipelineRig *>(context);
        // The hand-over whose index equals failAtPiece reports nothing passed on and code 2600.
        // Resetting failAtPiece lets later hand-overs succeed again.
        if (static_cast<int>(rig->pieces.size()) == rig->failAtPiece) {
            rig->failAtPiece = -1;
            *size = 0;
            if (rResult) *rResult = 2600;
            return 0;
        }
        rig->pieces.emplace_back(data, data + *size);
        if (rResult) *rResult = 0;
        return 1;
    }
};

}  // namespace zyl::test
