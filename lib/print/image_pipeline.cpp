#include "print/image_pipeline.h"

#include <cstring>

#include "print/pixel_ops.h"
#include "transport/result.h"

namespace zyl {

namespace {
constexpr uint32_t kCornerMask = 0x145; // k0, k2, k6, k8
constexpr uint32_t kCentreOnly = 0x10;
} // namespace

bool tablesAreIdentity(const uint8_t (&tables)[3][256])
{
    for (const auto &table : tables)
        for (int i = 0; i < 256; ++i)
            if (table[i] != i)
                return false;
    return true;
}

void setSharpeningKernel(DeviceState &state, const int32_t *coefficients)
{
    static constexpr int32_t kIdentity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
    std::memcpy(state.kernel, kIdentity, sizeof kIdentity);
    state.sharpeningInUse = 0;
    state.kernelMask = 0;
    if (coefficients == nullptr)
        return;
    uint32_t mask = 0;
    for (int i = 0; i < 9; ++i)
        if (coefficients[i] != 0)
            mask |= 1u << i;
    if (!(mask == kCentreOnly && coefficients[4] == 100)) {
        std::memcpy(state.kernel, coefficients, sizeof state.kernel);
        state.sharpeningInUse = 1;
    }
    state.kernelMask = mask;
}

ImagePipeline::ImagePipeline(DeviceState &state) : state_(state), assembler_(state)
{
    whiteLines();
    std::memset(output_, 0, sizeof output_);
}

int ImagePipeline::sendToAssembler(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    return static_cast<LineAssembler *>(context)->assemble(data, size, rResult);
}

void ImagePipeline::setSender(Sender sender, void *context)
{
    sender_ = sender;
    senderContext_ = context;
}

void ImagePipeline::setMatcher(Matcher matcher, void *context)
{
    matcher_ = matcher;
    matcherContext_ = context;
}

bool ImagePipeline::colorActive() const
{
    return state_.m_tColorMatch.loaded != 0 && state_.m_tColorMatch.colorWorld != 0;
}

void ImagePipeline::chooseStage()
{
    stage_ = Plain;
    postFlag_ = tablesAreIdentity(state_.postTables) ? 0 : 1;
    if (postFlag_)
        stage_ = PostCorrection;
    if (colorActive())
        stage_ = ColorMatching;
    if (state_.sharpeningInUse && state_.imageWidth <= 4096)
        stage_ = Sharpening;
    preFlag_ = tablesAreIdentity(state_.preTables) ? 0 : 1;
}

void ImagePipeline::applyTableSet(uint8_t *dst, const uint8_t *src, uint32_t count, TableSet set, bool swap) const
{
    const auto &t = set == TableSet::Pre ? state_.preTables : state_.postTables;
    applyTables(dst, src, count, t[0], t[1], t[2], swap);
}

int ImagePipeline::send(const uint8_t *data, uint32_t size, uint16_t *rResult)
{
    if (sender_ == nullptr) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    uint32_t n = size;
    return sender_(senderContext_, data, &n, rResult);
}

int ImagePipeline::runStage(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    if (data == nullptr || size == nullptr) {
        setResult(rResult, 0);
        return 1;
    }
    if (state_.imageWidth == 0 || state_.components != kComponents) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    switch (stage_) {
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
    const uint32_t lineBytes = state_.imageWidth * kComponents;
    if (swap)
        swapOuterComponents(data, *size / kComponents);
    state_.rowCounter += *size / lineBytes;
    return send(data, *size, rResult);
}

int ImagePipeline::runColor(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    const uint32_t lineBytes = state_.imageWidth * kComponents;
    if (swap)
        swapOuterComponents(data, *size / kComponents);
    // A failed conversion is not reported: the chunk goes on as the colour
    // library left it.
    if (matcher_ != nullptr && colorActive())
        matcher_(matcherContext_, data, state_.imageWidth, *size / lineBytes);
    return send(data, *size, rResult);
}

int ImagePipeline::runPost(uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    applyTableSet(data, data, *size / kComponents, TableSet::Post, swap);
    return send(data, *size, rResult);
}

void ImagePipeline::whiteLines()
{
    std::memset(lines_, 0xFF, sizeof lines_);
}

int ImagePipeline::flushOutput(uint32_t bytes, uint16_t *rResult)
{
    uint32_t size = bytes;
    if (colorActive())
        return runColor(output_, &size, rResult, false);
    if (postFlag_)
        return runPost(output_, &size, rResult, false);
    return send(output_, bytes, rResult);
}

int ImagePipeline::runSharpening(const uint8_t *data, uint32_t *size, uint16_t *rResult, bool swap)
{
    const uint32_t width = state_.imageWidth;
    const uint32_t height = state_.imageHeight;
    const uint32_t lineBytes = width * kComponents;
    uint32_t n = *size / lineBytes;
    const bool fiveTap = (state_.kernelMask & kCornerMask) == 0;

    if (state_.rowCounter == 0)
        whiteLines();

    uint32_t fill = 0;
    uint32_t sent = 0;
    const uint8_t *input = data;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t *recycled = oldest_;
        oldest_ = middle_;
        middle_ = newest_;
        newest_ = recycled;
        if (input != nullptr) {
            std::memset(newest_, 0xFF, kComponents);
            std::memcpy(newest_ + kComponents, input, lineBytes);
            input += lineBytes;
            std::memset(newest_ + kComponents + lineBytes, 0xFF, 4);
        } else {
            std::memset(newest_, 0xFF, kComponents + lineBytes + 4);
        }

        if (state_.rowCounter >= 1) {
            filterLine(output_ + fill, oldest_ + kComponents, middle_ + kComponents, newest_ + kComponents,
                       lineBytes, state_.kernel, fiveTap, swap);
            fill += lineBytes;
            if (fill + lineBytes > kOutputSize || i + 1 >= n) {
                uint16_t code = 0;
                if (!flushOutput(fill, &code)) {
                    *size = sent + fill;
                    setResult(rResult, code);
                    return 0;
                }
                sent += fill;
                fill = 0;
            }
        }
        if (state_.rowCounter + 1 == height) {
            input = nullptr;
            ++n;
        }
        ++state_.rowCounter;
    }
    setResult(rResult, 0);
    return 1;
}

} // namespace zyl
