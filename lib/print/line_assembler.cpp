#include "print/line_assembler.h"

#include <cstring>

#include "print/device_state.h"
#include "print/paper_table.h"
#include "transport/result.h"

namespace zyl {

namespace {
}

LineAssembler::LineAssembler(DeviceState &state) : state_(state) {}

void LineAssembler::setBlockWriter(BlockWriter writer, void *context)
{
    writer_ = writer;
    writerContext_ = context;
}

void LineAssembler::reset()
{
    state_.m_tData.heldBytes = 0;
    if (state_.stagingBuffer)
        std::memset(state_.stagingBuffer, 0xFF, kStagingBufferSize);
    state_.outputCapacity = kOutputBlockSize;
    state_.outputFree = kOutputBlockSize;
}

int LineAssembler::writeBlock()
{
    const uint32_t length = state_.outputCapacity - state_.outputFree;
    uint32_t written = 0;
    uint16_t code = 0;
    const int ok = writer_ ? writer_(writerContext_, state_.outputBlock, length, &written, &code) : 0;
    if (ok && written == length) {
        state_.outputFree = state_.outputCapacity;
        return 1;
    }
    if (written > length)
        written = length;
    const uint32_t unwritten = length - written;
    std::memmove(state_.outputBlock, state_.outputBlock + written, unwritten);
    state_.outputFree = state_.outputCapacity - unwritten;
    return 0;
}

int LineAssembler::moveLine(const uint8_t *line, uint32_t bytes)
{
    PageData &page = state_.m_tData;
    while (bytes > 0) {
        if (state_.outputFree > 0) {
            const uint32_t fill = state_.outputCapacity - state_.outputFree;
            const uint32_t n = bytes < state_.outputFree ? bytes : state_.outputFree;
            std::memcpy(state_.outputBlock + fill, line, n);
            line += n;
            bytes -= n;
            state_.outputFree -= n;
            page.bytesMoved += n;
        }
        if (state_.outputFree == 0 || page.bytesMoved >= page.pageTotal) {
            if (!writeBlock())
                return 0;
        }
    }
    return 1;
}

int LineAssembler::assemble(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    auto finish = [&](int ok, uint16_t code) {
        setResult(rResult, code);
        return ok;
    };
    if (data == nullptr || size == nullptr || *size == 0)
        return finish(1, 0);

    const PaperRecord *paper = state_.currentPaper;
    if (paper == nullptr || state_.stagingBuffer == nullptr || state_.outputBlock == nullptr)
        return finish(0, ZYLUSB_PARAMETER_ERROR);

    const uint32_t ncomp = state_.components;
    const uint32_t offset = paper->leftOffset * ncomp;
    const uint32_t lineBytes = paper->imageWidth * ncomp;
    const uint32_t printBytes = paper->printWidth * ncomp;
    if (lineBytes == 0 || offset + lineBytes > kStagingBufferSize || printBytes > kStagingBufferSize)
        return finish(0, ZYLUSB_PARAMETER_ERROR);
    // A print line that is the image line itself needs no widening.
    const bool direct = offset == 0 && printBytes == lineBytes;

    PageData &page = state_.m_tData;
    uint8_t *lineBuffer = state_.stagingBuffer;
    const uint64_t total = static_cast<uint64_t>(page.heldBytes) + *size;
    const uint64_t lines = total / lineBytes;
    const uint32_t rest = static_cast<uint32_t>(total % lineBytes);

    for (uint64_t n = 0; n < lines; ++n) {
        const uint32_t take = lineBytes - page.heldBytes;
        const uint8_t *printLine;
        if (direct && page.heldBytes == 0) {
            printLine = data;
        } else {
            std::memcpy(lineBuffer + offset + page.heldBytes, data, take);
            printLine = lineBuffer;
        }
        data += take;
        page.heldBytes = 0;
        if (!moveLine(printLine, printBytes)) {
            *size = 0;
            return finish(0, ZYLUSB_USB_ERROR);
        }
    }
    if (rest > 0) {
        // The bytes of the call not yet taken complete the held part.
        std::memcpy(lineBuffer + offset + page.heldBytes, data, rest - page.heldBytes);
        page.heldBytes = rest;
    }
    return finish(1, 0);
}

} // namespace zyl
