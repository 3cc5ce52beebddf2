#include "print/page_writer.h"

#include <cstring>

#include "print/device_state.h"
#include "print/image_pipeline.h"
#include "print/paper_table.h"
#include "transport/result.h"

namespace zyl {

namespace {
constexpr uint32_t kTwoImageHalf = kTwoImageBytes / 2;
constexpr uint16_t kTwoImageHeight = 1240;

int done(int ok, uint16_t code, uint16_t *rResult)
{
    setResult(rResult, code);
    return ok;
}
} // namespace

PageWriter::PageWriter(DeviceState &state, ImagePipeline &pipeline, StatusCheck status, void *statusContext)
    : state_(state), pipeline_(pipeline), status_(status), statusContext_(statusContext)
{
}

int PageWriter::fail(uint32_t *size, uint16_t *rResult)
{
    uint16_t code = 0;
    if (status_)
        status_(statusContext_, &code);
    *size = 0;
    return done(0, code, rResult);
}

int PageWriter::write(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    const PaperRecord *paper = state_.currentPaper;
    if (paper == nullptr)
        return done(0, ZYLUSB_PARAMETER_ERROR, rResult);
    if (paper->cutMode != kTwoImageCutMode)
        return writeLines(data, size, rResult);

    if (data == nullptr || size == nullptr || *size == 0)
        return done(1, 0, rResult);
    if (state_.twoImageBuffer == nullptr || *size > kTwoImageBytes - state_.twoImageFill) {
        *size = 0;
        return done(0, ZYLUSB_PARAMETER_ERROR, rResult);
    }
    std::memcpy(state_.twoImageBuffer + state_.twoImageFill, data, *size);
    state_.twoImageFill += *size;
    if (state_.twoImageFill != kTwoImageBytes)
        return done(1, 0, rResult);

    // Both images are in: the second one first, then the gap, then the first.
    state_.imageHeight = kTwoImageHeight;
    uint32_t half = kTwoImageHalf;
    uint16_t code = 0;
    if (!writeLines(state_.twoImageBuffer + kTwoImageHalf, &half, &code))
        return done(0, code, rResult);
    state_.rowCounter = 0;
    half = kTwoImageHalf;
    if (!writeLines(state_.twoImageBuffer, &half, &code))
        return done(0, code, rResult);
    return done(1, 0, rResult);
}

int PageWriter::writeLines(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    if (data == nullptr || size == nullptr || *size == 0)
        return done(1, 0, rResult);
    if (state_.m_bySelectPrinter >= 128)
        return done(0, ZYLUSB_NOT_RECOGNIZED, rResult);
    const PaperRecord *paper = state_.currentPaper;
    if (paper == nullptr || state_.lineBuffer == nullptr)
        return done(0, ZYLUSB_PARAMETER_ERROR, rResult);

    const uint32_t ncomp = state_.components;
    const uint32_t lineBytes = state_.imageWidth * ncomp;
    if (lineBytes == 0 || lineBytes > kLineBufferSize)
        return done(0, ZYLUSB_PARAMETER_ERROR, rResult);
    PageData &page = state_.m_tData;
    if (state_.rowCounter == 0) {
        page.pageTotal = paper->printWidth * ncomp * paper->printHeight;
        page.imageTotal = lineBytes * state_.imageHeight;
    }

    uint16_t code = 0;
    if (*size % lineBytes != 0) {
        // Partial lines go to the printer as they are.
        if (!pipeline_.send(data, *size, &code))
            return fail(size, rResult);
        return done(1, 0, rResult);
    }

    const uint32_t chunkLines = kLineBufferSize / lineBytes;
    uint32_t linesLeft = *size / lineBytes;
    uint32_t taken = 0;
    bool ok = true;
    while (linesLeft > 0) {
        const uint32_t lines = linesLeft < chunkLines ? linesLeft : chunkLines;
        uint32_t chunk = lines * lineBytes;
        uint8_t *work = state_.lineBuffer;
        bool swap = state_.imageFormat == 4;
        if (pipeline_.preCorrection()) {
            pipeline_.applyTableSet(work, data, chunk / ncomp, ImagePipeline::TableSet::Pre, swap);
            swap = false;
        } else {
            std::memcpy(work, data, chunk);
        }
        if (!pipeline_.runStage(work, &chunk, &code, swap)) {
            ok = false;
            break;
        }
        data += lines * lineBytes;
        taken += lines * lineBytes;
        linesLeft -= lines;
    }
    *size = taken;
    if (!ok)
        return fail(size, rResult);

    page.imageBytesDone += taken;
    if (page.imageBytesDone == page.imageTotal && paper->cutMode == kTwoImageCutMode) {
        for (uint32_t g = 0; g < paper->gapLines; ++g) {
            if (lineBytes > kBlankLineSize || state_.blankLine == nullptr || !pipeline_.send(state_.blankLine, lineBytes, &code))
                return fail(size, rResult);
        }
    }
    return done(1, 0, rResult);
}

} // namespace zyl
