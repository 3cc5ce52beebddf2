#pragma once
// The image pipeline: runs chunks of whole image lines through correction
// tables, the 3 x 3 sharpening filter or colour matching, puts the components
// into the printer's order and hands the result to the sender (the line
// assembler). Which stage runs is chosen once per page.
//
// The pipeline works in place on the caller's chunk and in its own fixed
// buffers; it allocates nothing while printing.

#include <cstdint>

#include "print/device_state.h"
#include "print/line_assembler.h"

namespace zyl {

namespace platform {
class NamedMutex;
}

class ImagePipeline {
public:
    enum Stage : uint8_t { Plain = 0, Sharpening = 1, ColorMatching = 2, PostCorrection = 3 };
    enum class TableSet : uint8_t { Pre, Post };

    // Hands finished bytes on; 1 on success, else 0 and a code.
    using Sender = int (*)(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult);
    // Converts lines in place through the colour world; 1 when converted.
    using Matcher = int (*)(void *context, uint8_t *pixels, uint32_t width, uint32_t lines);

    explicit ImagePipeline(DeviceState &state);

    ImagePipeline(const ImagePipeline &) = delete;
    ImagePipeline &operator=(const ImagePipeline &) = delete;

    void setSender(Sender sender, void *context);
    void setMatcher(Matcher matcher, void *context);

    // Page start: chooses the stage and sets the two table flags.
    void chooseStage();
    Stage stage() const { return m_stage; }
    bool preCorrection() const { return m_preFlag != 0; }
    bool postCorrection() const { return m_postFlag != 0; }

    // Colour matching is active while the colour library is loaded and a
    // colour world exists.
    bool colorActive() const;

    // Runs the page's stage on a chunk of whole lines (in place). swap: the
    // format has the outer components exchanged and nobody swapped them yet.
    int runStage(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap);

    // Table lookups of one set over count pixels (see applyTables).
    void applyTableSet(uint8_t *dst, const uint8_t *src, uint32_t count, TableSet set, bool swap) const;

    // Hands bytes to the sender unprocessed.
    int send(const uint8_t *data, uint32_t size, uint16_t *rResult);

    // The line assembler behind the pipeline; the sender feeds it unless
    // another sender was set.
    LineAssembler &assembler() { return m_assembler; }

    // The open page: from a successful page start to its end the printer's
    // mutex is owned for it.
    void openPage(platform::NamedMutex *printerMutex)
    {
        m_pageMutex = printerMutex;
        m_pageOpen = true;
    }
    // Ends the page and hands back the mutex to release (none when no page
    // was open). *rAdopted tells whether the caller must also close the
    // handle (see adoptPageMutex).
    platform::NamedMutex *closePage(bool *rAdopted = nullptr)
    {
        platform::NamedMutex *m = m_pageOpen ? m_pageMutex : nullptr;
        if (rAdopted) *rAdopted = m != nullptr && m_pageMutexAdopted;
        m_pageMutex = nullptr;
        m_pageMutexAdopted = false;
        m_pageOpen = false;
        return m;
    }
    // The printer of the open page went away and its table entry gives up
    // the mutex handle: the page keeps it, so that the page end can still
    // release the hold it took and then closes it. False when this page
    // does not hold that mutex.
    bool adoptPageMutex(const platform::NamedMutex *printerMutex)
    {
        if (!m_pageOpen || printerMutex == nullptr || m_pageMutex != printerMutex) return false;
        m_pageMutexAdopted = true;
        return true;
    }
    bool pageOpen() const { return m_pageOpen; }

private:
    int runPlain(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap);
    int runColor(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap);
    int runPost(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap);
    int runSharpening(const uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap);
    int flushOutput(uint32_t bytes, uint16_t *rResult);
    static int sendToAssembler(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult);
    void whiteLines();

    static constexpr uint32_t kLineSize = kStagingBufferSize;        // 16392
    static constexpr uint32_t kOutputSize = 5 * kStagingBufferSize;  // 81960

    DeviceState &m_state;
    LineAssembler m_assembler;
    Sender m_sender = &ImagePipeline::sendToAssembler;
    void *m_senderContext = &m_assembler;
    Matcher m_matcher = nullptr;
    void *m_matcherContext = nullptr;
    Stage m_stage = Plain;
    int32_t m_preFlag = 0;
    int32_t m_postFlag = 0;
    platform::NamedMutex *m_pageMutex = nullptr;
    bool m_pageMutexAdopted = false;  // the page closes the handle at its end
    bool m_pageOpen = false;

    // The three lines of the filter window; rotated, never copied.
    uint8_t m_lines[3][kLineSize];
    uint8_t *m_oldest = m_lines[0];
    uint8_t *m_middle = m_lines[1];
    uint8_t *m_newest = m_lines[2];
    uint8_t m_output[kOutputSize];
};

// Sets the sharpening kernel (null or the identity kernel: sharpening off).
void setSharpeningKernel(DeviceState &state, const int32_t *coefficients);

// True when every entry i of the three tables is i.
bool tablesAreIdentity(const uint8_t (&tables)[3][256]);

}  // namespace zyl
