/*
 * Chooses one processing stage per page and runs each chunk of image lines through it, then hands
 * the bytes to the sender, by default the line assembler through a static trampoline. chooseStage
 * must run at page start, because runStage only dispatches on the stored stage and flags.
 * Sharpening keeps a rotating three-line window padded with white, plus a large output buffer
 * whose filtered lines pass through colour matching or the post tables when flushed. The row
 * counter in the device state tells sharpening where a page begins and ends.
 */
#include "print/image_pipeline.h"

#include <cstring>

#include "print/pixel_ops.h"
#include "transport/result.h"

namespace zyl {

namespace {
// Bits of the four corner coefficients in the nine-bit mask, where bit i is set when coefficient i
// is non-zero. A kernel with none of them lets the filter run five taps.
constexpr uint32_t kCornerMask = 0x145;  // k0, k2, k6, k8
// Mask of a kernel whose only non-zero coefficient is the centre.
constexpr uint32_t kCentreOnly = 0x10;
}  // namespace

bool tablesAreIdentity(const uint8_t (&tables)[3][256])
{
    for (const auto &table : tables)
        for (int i = 0; i < 256; ++i)
            if (table[i] != i) return false;
    return true;
}

// Resets to the identity kernel with sharpening off, then builds the mask of non-zero
// coefficients. Example: {0,-10,0,-10,140,-10,0,-10,0} gives mask 0xBA, which has no corner bits,
// so the filter runs five taps. {0,0,0,0,100,0,0,0,0} gives 0x10 with centre 100 and leaves
// sharpening off, though the mask is still stored.
void setSharpeningKernel(DeviceState &state, const int32_t *coefficients)
{
    static constexpr int32_t kIdentity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
    std::memcpy(state.kernel, kIdentity, sizeof kIdentity);
    state.sharpeningInUse = 0;
    state.kernelMask = 0;
    if (coefficients == nullptr) return;
    uint32_t mask = 0;
    for (int i = 0; i < 9; ++i)
        if (coefficients[i] != 0) mask |= 1u << i;
    if (!(mask == kCentreOnly && coefficients[4] == 100)) {
        std::memcpy(state.kernel, coefficients, sizeof state.kernel);
        state.sharpeningInUse = 1;
    }
    state.kernelMask = mask;
}

// The filter window starts white, so the first image row is filtered against white above it.
ImagePipeline::ImagePipeline(DeviceState &state) : m_state(state), m_assembler(state)
{
    whiteLines();
    std::memset(m_output, 0, sizeof m_output);
}

// Default sender; the context is the LineAssembler set by the member initialisers.
int ImagePipeline::sendToAssembler(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    return static_cast<LineAssembler *>(context)->assemble(data, size, rResult);
}

void ImagePipeline::setSender(Sender sender, void *context)
{
    m_sender = sender;
    m_senderContext = context;
}

void ImagePipeline::setMatcher(Matcher matcher, void *context)
{
    m_matcher = matcher;
    m_matcherContext = context;
}

bool ImagePipeline::colorActive() const
{
    return m_state.m_tColorMatch.loaded != 0 && m_state.m_tColorMatch.colorWorld != 0;
}

// Each later check overrides the earlier ones, so the priority runs sharpening, colour matching,
// post tables, plain. Sharpening is only picked for widths up to 4096. The pre flag is set on its
// own; the page writer applies the pre tables before the stage runs.
void ImagePipeline::chooseStage()
{
    m_stage = Plain;
    m_postFlag = tablesAreIdentity(m_state.postTables) ? 0 : 1;
    if (m_postFlag) m_stage = PostCorrection;
    if (colorActive()) m_stage = ColorMatching;
    if (m_state.sharpeningInUse && m_state.imageWidth <= 4096) m_stage = Sharpening;
    m_preFlag = tablesAreIdentity(m_state.preTables) ? 0 : 1;
}

void ImagePipeline::applyTableSet(uint8_t *dst, const uint8_t *src, uint32_t count, TableSet set, bool swap) const
{
    const auto &t = set == TableSet::Pre ? m_state.preTables : m_state.postTables;
    applyTables(dst, src, count, t[0], t[1], t[2], swap);
}

int ImagePipeline::send(const uint8_t *data, uint32_t size, uint16_t *rResult)
{
    if (m_sender == nullptr) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    // The sender gets a copy of the size, so whatever it writes back never reaches the caller.
    uint32_t n = size;
    return m_sender(m_senderContext, data, &n, rResult);
}

int ImagePipeline::runStage(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    // A missing buffer or size counts as nothing to do and succeeds with code 0.
    if (data == nullptr || size == nullptr) {
        setResult(rResult, 0);
        return 1;
    }
    if (m_state.imageWidth == 0 || m_state.components != kComponents) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    switch (m_stage) {
    case Sharpening:
        return runSharpening(data, size, rResult, swap);
    case ColorMatching:
        return runColor(data, size, rResult, swap);
    case PostCorrection:
        return runPost(data, size, rResult, swap);
    case Plain:
    default:
        return runPlain(data, size, rResult, swap);
    }
}

int ImagePipeline::runPlain(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    // Counts whole lines only; a chunk that is not a whole number of lines adds the floor of its
    // line count.
    const uint32_t lineBytes = m_state.imageWidth * kComponents;
    if (swap) swapOuterComponents(data, *size / kComponents);
    m_state.rowCounter += *size / lineBytes;
    return send(data, *size, rResult);
}

int ImagePipeline::runColor(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    const uint32_t lineBytes = m_state.imageWidth * kComponents;
    if (swap) swapOuterComponents(data, *size / kComponents);
    // A failed conversion is not reported: the chunk goes on as the colour
    // library left it.
    if (m_matcher != nullptr && colorActive()) m_matcher(m_matcherContext, data, m_state.imageWidth, *size / lineBytes);
    return send(data, *size, rResult);
}

int ImagePipeline::runPost(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    // count is in pixels. The tables are applied in place and do the component swap in the same
    // pass when asked.
    applyTableSet(data, data, *size / kComponents, TableSet::Post, swap);
    return send(data, *size, rResult);
}

void ImagePipeline::whiteLines()
{
    std::memset(m_lines, 0xFF, sizeof m_lines);
}

int ImagePipeline::flushOutput(uint32_t bytes, uint16_t *rResult)
{
    uint32_t size = bytes;
    // filterLine already applied any swap, so swap is false here. Colour matching takes precedence
    // over the post tables, and only one of the two runs.
    if (colorActive()) return runColor(m_output, &size, rResult, false);
    if (m_postFlag) return runPost(m_output, &size, rResult, false);
    return send(m_output, bytes, rResult);
}

int ImagePipeline::runSharpening(const uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    const uint32_t width = m_state.imageWidth;
    const uint32_t height = m_state.imageHeight;
    const uint32_t lineBytes = width * kComponents;
    uint32_t n = *size / lineBytes;
    // With no corner coefficient set, the filter can skip the four corner taps.
    const bool fiveTap = (m_state.kernelMask & kCornerMask) == 0;

    // A new page starts with a white window, so the row above the first image row is white.
    if (m_state.rowCounter == 0) whiteLines();

    uint32_t fill = 0;
    uint32_t sent = 0;
    const uint8_t *input = data;
    // Each line rotates the three buffers, reusing the oldest as the newest. It fills that buffer
    // with one white pixel, the image line and 4 white bytes, so the window's edges read white.
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *recycled = m_oldest;
        m_oldest = m_middle;
        m_middle = m_newest;
        m_newest = recycled;
        if (input != nullptr) {
            std::memset(m_newest, 0xFF, kComponents);
            std::memcpy(m_newest + kComponents, input, lineBytes);
            input += lineBytes;
            std::memset(m_newest + kComponents + lineBytes, 0xFF, 4);
        } else {
            std::memset(m_newest, 0xFF, kComponents + lineBytes + 4);
        }

        // Output lags one row, because the middle row's filtered line needs the row below it, so
        // the first row yields nothing. Example: at row counter 1 the window holds white, row 0
        // and row 1, and row 0 is emitted.
        if (m_state.rowCounter >= 1) {
            filterLine(m_output + fill, m_oldest + kComponents, m_middle + kComponents, m_newest + kComponents,
                       lineBytes, m_state.kernel, fiveTap, swap);
            fill += lineBytes;
            // Flushes when the next line would not fit in the output buffer or this is the chunk's
            // last line.
            if (fill + lineBytes > kOutputSize || i + 1 >= n) {
                uint16_t code = 0;
                // On failure *size becomes the bytes of the earlier flushes plus this batch, and
                // the sender's code is passed up.
                if (!flushOutput(fill, &code)) {
                    *size = sent + fill;
                    setResult(rResult, code);
                    return 0;
                }
                sent += fill;
                fill = 0;
            }
        }
        // At the image's last row one extra pass is added with no input. It pushes a white row
        // into the window, so the last image row is filtered and emitted.
        if (m_state.rowCounter + 1 == height) {
            input = nullptr;
            ++n;
        }
        ++m_state.rowCounter;
    }
    setResult(rResult, 0);
    return 1;
}

}  // namespace zyl
