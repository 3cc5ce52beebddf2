/*
 * Receives the application's image bytes for an open page and drives the image pipeline, which
 * feeds the line assembler. Ordinary pages go straight to writeLines. The two-image cut mode
 * buffers a whole page, then writes its second half and then its first half, resetting the row
 * counter between them. writeLines sets the page and image totals on a page's first call,
 * processes whole lines in chunks of the line buffer, and sends the paper's gap lines once the
 * image total is reached.
 */
#include "print/page_writer.h"

#include <cstring>

#include "print/device_state.h"
#include "print/image_pipeline.h"
#include "print/paper_table.h"
#include "transport/result.h"

namespace zyl {

namespace {
constexpr uint32_t kTwoImageHalf = kTwoImageBytes / 2;
// Image height of each of the two images; write sets it before sending them.
constexpr uint16_t kTwoImageHeight = 1240;

int done(int ok, uint16_t code, uint16_t *rResult)
{
    setResult(rResult, code);
    return ok;
}
}  // namespace

PageWriter::PageWriter(DeviceState &state, ImagePipeline &pipeline, StatusCheck status, void *statusContext)
    : m_state(state), m_pipeline(pipeline), m_status(status), m_statusContext(statusContext)
{}

// *size becomes 0 and the status check supplies the code; without a status check the code is 0.
int PageWriter::fail(uint32_t *size, uint16_t *rResult)
{
    uint16_t code = 0;
    if (m_status) m_status(m_statusContext, &code);
    *size = 0;
    return done(0, code, rResult);
}

int PageWriter::write(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    const PaperRecord *paper = m_state.currentPaper;
    if (paper == nullptr) return done(0, ZYLUSB_PARAMETER_ERROR, rResult);
    if (paper->cutMode != kTwoImageCutMode) return writeLines(data, size, rResult);

    if (data == nullptr || size == nullptr || *size == 0) return done(1, 0, rResult);
    // Refuses a chunk that would not fit in what is left of the buffer, taking nothing.
    if (m_state.twoImageBuffer == nullptr || *size > kTwoImageBytes - m_state.twoImageFill) {
        *size = 0;
        return done(0, ZYLUSB_PARAMETER_ERROR, rResult);
    }
    std::memcpy(m_state.twoImageBuffer + m_state.twoImageFill, data, *size);
    m_state.twoImageFill += *size;
    if (m_state.twoImageFill != kTwoImageBytes) return done(1, 0, rResult);

    // Both images are in: the second one first, then the gap, then the first.
    m_state.imageHeight = kTwoImageHeight;
    uint32_t half = kTwoImageHalf;
    uint16_t code = 0;
    if (!writeLines(m_state.twoImageBuffer + kTwoImageHalf, &half, &code)) return done(0, code, rResult);
    // A row counter of 0 makes writeLines recompute the totals for the second image and restarts
    // the sharpening window with white.
    m_state.rowCounter = 0;
    half = kTwoImageHalf;
    if (!writeLines(m_state.twoImageBuffer, &half, &code)) return done(0, code, rResult);
    return done(1, 0, rResult);
}

int PageWriter::writeLines(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    if (data == nullptr || size == nullptr || *size == 0) return done(1, 0, rResult);
    if (m_state.m_bySelectPrinter >= 128) return done(0, ZYLUSB_NOT_RECOGNIZED, rResult);
    const PaperRecord *paper = m_state.currentPaper;
    if (paper == nullptr || m_state.lineBuffer == nullptr) return done(0, ZYLUSB_PARAMETER_ERROR, rResult);

    const uint32_t ncomp = m_state.components;
    const uint32_t lineBytes = m_state.imageWidth * ncomp;
    if (lineBytes == 0 || lineBytes > kLineBufferSize) return done(0, ZYLUSB_PARAMETER_ERROR, rResult);
    // Bytes past the page total are refused whole: the printer would read
    // them as commands after its data phase.
    if (*size > m_pipeline.assembler().room()) {
        *size = 0;
        return done(0, ZYLUSB_PARAMETER_ERROR, rResult);
    }
    PageData &page = m_state.m_tData;
    // A row counter of 0 marks the page's first call, where the totals are set.
    if (m_state.rowCounter == 0) {
        page.pageTotal = paper->printWidth * ncomp * paper->printHeight;
        page.imageTotal = lineBytes * m_state.imageHeight;
    }

    uint16_t code = 0;
    // A size that is no whole number of lines skips the tables and the stage and goes to the
    // sender unchanged.
    if (*size % lineBytes != 0) {
        // Partial lines go to the printer as they are.
        if (!m_pipeline.send(data, *size, &code)) return fail(size, rResult);
        return done(1, 0, rResult);
    }

    // chunkLines is the number of lines that fit the work buffer per pass. Example: with room for
    // 10 lines and 25 given, the chunks are 10, 10 and 5.
    const uint32_t chunkLines = kLineBufferSize / lineBytes;
    uint32_t linesLeft = *size / lineBytes;
    uint32_t taken = 0;
    bool ok = true;
    while (linesLeft > 0) {
        const uint32_t lines = linesLeft < chunkLines ? linesLeft : chunkLines;
        uint32_t chunk = lines * lineBytes;
        uint8_t *work = m_state.lineBuffer;
        // Format 4 needs the outer components swapped. Whichever step touches the data first does
        // the swap, and only once.
        bool swap = m_state.imageFormat == 4;
        // The pre tables copy the chunk into the work buffer while converting it, so no separate
        // copy is needed and the swap happens there.
        if (m_pipeline.preCorrection()) {
            m_pipeline.applyTableSet(work, data, chunk / ncomp, ImagePipeline::TableSet::Pre, swap);
            swap = false;
        } else {
            std::memcpy(work, data, chunk);
        }
        // The stage works in the work buffer, never on the caller's data.
        if (!m_pipeline.runStage(work, &chunk, &code, swap)) {
            ok = false;
            break;
        }
        data += lines * lineBytes;
        taken += lines * lineBytes;
        linesLeft -= lines;
    }
    *size = taken;
    if (!ok) return fail(size, rResult);

    page.imageBytesDone += taken;
    // Only in the two-image mode, once the bytes done reach the image total, the gap lines follow.
    // Each is one image line's worth of the blank line.
    if (page.imageBytesDone == page.imageTotal && paper->cutMode == kTwoImageCutMode) {
        for (uint32_t g = 0; g < paper->gapLines; ++g) {
            if (lineBytes > kBlankLineSize || m_state.blankLine == nullptr ||
                !m_pipeline.send(m_state.blankLine, lineBytes, &code))
                return fail(size, rResult);
        }
    }
    return done(1, 0, rResult);
}

}  // namespace zyl
