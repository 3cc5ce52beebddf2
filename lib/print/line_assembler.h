#pragma once
// The line assembler: widens image lines to print lines (the image line at
// the paper record's left offset, white elsewhere) and streams the print
// lines to the printer in blocks of 4096 bytes. The last block of a page is
// written as soon as the page's bytes are complete.

#include <cstdint>

namespace zyl {

struct DeviceState;

class LineAssembler {
public:
    // Writes one block to the printer; 1 on success with *rWritten == length.
    using BlockWriter = int (*)(void *context, const uint8_t *bytes, uint32_t length, uint32_t *rWritten,
                                uint16_t *rResult);

    explicit LineAssembler(DeviceState &state);

    void setBlockWriter(BlockWriter writer, void *context);

    // Page start: no held bytes, a white line buffer, an empty block.
    void reset();

    // Takes size bytes of image lines (any split across calls). Success:
    // 1, code 0, *size unchanged. A failed block write: 0, code 2600,
    // *size = 0; the unwritten bytes stay at the front of the block (the next
    // successful write sends them first) and the partial line of the call is
    // dropped, so the assembler restarts on a line boundary.
    int assemble(const uint8_t *data, uint32_t *size, uint16_t *rResult);

    // Image bytes the open page still takes before its print lines reach the
    // page total; 0 without a paper. Bytes past it would reach the printer
    // after its data phase, where it reads them as commands.
    uint64_t room() const;

    // Page end: completes a held partial line and the print lines still
    // missing with white, so the printer's data phase ends where it expects.
    // 1 and code 0 when the page was already complete; otherwise 0 with 1006
    // (the page was incomplete, white-filled) or the code of a failed write.
    int finishPage(uint16_t *rResult);

private:
    int moveLine(const uint8_t *line, uint32_t bytes);
    int writeBlock();

    DeviceState &m_state;
    BlockWriter m_writer = nullptr;
    void *m_writerContext = nullptr;
};

}  // namespace zyl
