/*
 * Widens image lines into print lines and streams them to the printer through a block writer. Its
 * progress lives in the device state: held bytes of a partial image line, bytes moved for the
 * page, and the fill of the output block. reset must run at page start, assemble takes any split
 * of the image bytes, and finishPage completes the page with white. Lines are widened in the
 * staging buffer, whose white margins reset sets up, unless the image line already is the print
 * line. moveLine copies into the block and writeBlock sends it.
 */
#include "print/line_assembler.h"

#include <cstring>

#include "print/device_state.h"
#include "print/paper_table.h"
#include "transport/result.h"

namespace zyl {

LineAssembler::LineAssembler(DeviceState &state) : m_state(state) {}

void LineAssembler::setBlockWriter(BlockWriter writer, void *context)
{
    m_writer = writer;
    m_writerContext = context;
}

void LineAssembler::reset()
{
    m_state.m_tData.heldBytes = 0;
    if (m_state.stagingBuffer) std::memset(m_state.stagingBuffer, 0xFF, kStagingBufferSize);
    m_state.outputCapacity = kOutputBlockSize;
    m_state.outputFree = kOutputBlockSize;
}

int LineAssembler::writeBlock()
{
    // length is the filled part of the block. Example: capacity 4096 with 0 free gives 4096.
    const uint32_t length = m_state.outputCapacity - m_state.outputFree;
    uint32_t written = 0;
    uint16_t code = 0;
    // Without a writer the write fails with nothing written.
    const int ok = m_writer ? m_writer(m_writerContext, m_state.outputBlock, length, &written, &code) : 0;
    if (ok && written == length) {
        m_state.outputFree = m_state.outputCapacity;
        return 1;
    }
    // A partial write keeps the unwritten tail. Example: with 4096 filled and 1000 written, 3096
    // bytes move to the front and 1000 bytes become free.
    if (written > length) written = length;
    const uint32_t unwritten = length - written;
    std::memmove(m_state.outputBlock, m_state.outputBlock + written, unwritten);
    m_state.outputFree = m_state.outputCapacity - unwritten;
    return 0;
}

// Copies as much as the block has room for, then writes the block when it is full or as soon as
// the page total is reached, so the last short block goes out without waiting. A failed write ends
// the move; after a partial write the freed room lets the loop continue.
int LineAssembler::moveLine(const uint8_t *line, uint32_t bytes)
{
    PageData &page = m_state.m_tData;
    while (bytes > 0) {
        if (m_state.outputFree > 0) {
            const uint32_t fill = m_state.outputCapacity - m_state.outputFree;
            const uint32_t n = bytes < m_state.outputFree ? bytes : m_state.outputFree;
            std::memcpy(m_state.outputBlock + fill, line, n);
            line += n;
            bytes -= n;
            m_state.outputFree -= n;
            page.bytesMoved += n;
        }
        if (m_state.outputFree == 0 || page.bytesMoved >= page.pageTotal) {
            if (!writeBlock()) return 0;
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
    if (data == nullptr || size == nullptr || *size == 0) return finish(1, 0);

    const PaperRecord *paper = m_state.currentPaper;
    if (paper == nullptr || m_state.stagingBuffer == nullptr || m_state.outputBlock == nullptr)
        return finish(0, ZYLUSB_PARAMETER_ERROR);

    const uint32_t ncomp = m_state.components;
    const uint32_t offset = paper->leftOffset * ncomp;
    const uint32_t lineBytes = paper->imageWidth * ncomp;
    const uint32_t printBytes = paper->printWidth * ncomp;
    if (lineBytes == 0 || offset + lineBytes > kStagingBufferSize || printBytes > kStagingBufferSize)
        return finish(0, ZYLUSB_PARAMETER_ERROR);
    // A print line that is the image line itself needs no widening.
    const bool direct = offset == 0 && printBytes == lineBytes;

    PageData &page = m_state.m_tData;
    uint8_t *lineBuffer = m_state.stagingBuffer;
    // Held plus new bytes, computed in 64 bits so the sum cannot wrap. Example: lineBytes 100,
    // held 30 and size 250 give total 280, two lines and a rest of 80. The takes are 70 and 100,
    // then the last 80 new bytes are held.
    const uint64_t total = static_cast<uint64_t>(page.heldBytes) + *size;
    const uint64_t lines = total / lineBytes;
    const uint32_t rest = static_cast<uint32_t>(total % lineBytes);

    for (uint64_t n = 0; n < lines; ++n) {
        // Only the first line can start from held bytes; after it heldBytes is 0 and take is a
        // full line.
        const uint32_t take = lineBytes - page.heldBytes;
        const uint8_t *printLine;
        // A line that needs no widening is sent straight from the caller's data without copying.
        if (direct && page.heldBytes == 0) {
            printLine = data;
        } else {
            std::memcpy(lineBuffer + offset + page.heldBytes, data, take);
            printLine = lineBuffer;
        }
        data += take;
        // Cleared before moving, so a failed move leaves no partial line held.
        page.heldBytes = 0;
        if (!moveLine(printLine, printBytes)) {
            *size = 0;
            return finish(0, ZYLUSB_USB_ERROR);
        }
    }
    // With no complete line, for example held 30 and size 20, rest is 50 and the 20 new bytes go
    // after the held 30.
    if (rest > 0) {
        // The bytes of the call not yet taken complete the held part.
        std::memcpy(lineBuffer + offset + page.heldBytes, data, rest - page.heldBytes);
        page.heldBytes = rest;
    }
    return finish(1, 0);
}

uint64_t LineAssembler::room() const
{
    const PaperRecord *paper = m_state.currentPaper;
    const uint32_t ncomp = m_state.components;
    if (paper == nullptr || paper->printWidth == 0) return 0;
    const PageData &page = m_state.m_tData;
    const uint64_t printBytes = uint64_t(paper->printWidth) * ncomp;
    const uint64_t total = printBytes * paper->printHeight;
    if (page.bytesMoved >= total) return 0;
    // Counts the whole print lines left, each taking one image line. Example: 300-byte print
    // lines, 10 lines and 2400 bytes moved leave 2 lines. With 250-byte image lines and 100 bytes
    // held, that gives 400 bytes of room.
    const uint64_t linesLeft = (total - page.bytesMoved) / printBytes;
    const uint64_t bytes = linesLeft * paper->imageWidth * ncomp;
    return bytes > page.heldBytes ? bytes - page.heldBytes : 0;
}

int LineAssembler::finishPage(uint16_t *rResult)
{
    const PaperRecord *paper = m_state.currentPaper;
    if (paper == nullptr || m_state.stagingBuffer == nullptr || m_state.outputBlock == nullptr)
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    PageData &page = m_state.m_tData;
    const uint32_t ncomp = m_state.components;
    const uint32_t offset = paper->leftOffset * ncomp;
    const uint32_t lineBytes = paper->imageWidth * ncomp;
    const uint32_t printBytes = paper->printWidth * ncomp;
    const uint32_t total = printBytes * paper->printHeight;
    // A complete page with nothing held is the only successful outcome.
    if (page.bytesMoved >= total && page.heldBytes == 0) return finishResult(1, rResult, 0);
    // A zero print width would keep the white loop below from making progress.
    if (printBytes == 0 || offset + lineBytes > kStagingBufferSize || printBytes > kStagingBufferSize)
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);

    uint8_t *line = m_state.stagingBuffer;
    if (page.heldBytes > 0) {
        // The held partial line is completed with white.
        std::memset(line + offset + page.heldBytes, 0xFF, lineBytes - page.heldBytes);
        page.heldBytes = 0;
        if (!moveLine(line, printBytes)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    }
    // The whole buffer goes white, so every remaining line is blank. The last one may be shorter
    // than a print line so that it hits the total exactly.
    std::memset(line, 0xFF, kStagingBufferSize);
    while (page.bytesMoved < total) {
        const uint32_t left = total - page.bytesMoved;
        if (!moveLine(line, left < printBytes ? left : printBytes)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    }
    return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
}

}  // namespace zyl
