// The image pipeline: kernel setting, the sharpening arithmetic and its
// one-line delay, the stages and which one a page gets.

#include <gtest/gtest.h>

#include <random>

#include "pipeline_rig.h"
#include "print/pixel_ops.h"

namespace zyl {
namespace {

using test::PipelineRig;
using test::referenceFilter;

// The same size and seed always give the same bytes, each the low 8 bits of one mt19937 draw, so a
// failing case can be rerun unchanged.
std::vector<uint8_t> randomImage(int width, int height, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> img(static_cast<size_t>(width) * height * 3);
    for (auto &b : img) b = static_cast<uint8_t>(gen());
    return img;
}

// Feeds the image in calls of the given line counts (cycled) through the
// sharpening stage.
void feedLines(PipelineRig &rig, std::vector<uint8_t> img, int width, int height, std::vector<int> split, bool swap)
{
    const uint32_t lineBytes = width * 3u;
    int row = 0;
    // Line counts cycle through split, and the last call is cut to the rows left. With height 9
    // and split {2, 3}, the calls carry 2, 3, 2 and 2 lines.
    for (size_t call = 0; row < height; ++call) {
        const int lines = std::min(split[call % split.size()], height - row);
        uint32_t size = lines * lineBytes;
        // Starts at 1, so the check below proves that runStage wrote 0.
        uint16_t code = 1;
        // A fatal failure here returns from feedLines only; the calling test keeps running.
        ASSERT_EQ(rig.pipeline->runStage(img.data() + row * lineBytes, &size, &code, swap), 1);
        ASSERT_EQ(code, 0);
        ASSERT_EQ(size, lines * lineBytes) << "the size is left as it was";
        row += lines;
    }
}

// In these cases sharpening is switched off only for a null kernel and for the identity kernel
// (centre 100). kernelMask has bit i set for each nonzero k[i]: the five-tap kernel (entries 1, 3,
// 4, 5, 7) gives 2 + 8 + 16 + 32 + 128 = 0xBA. An all-zero kernel still runs, with mask 0.
TEST(SharpeningKernel, SetmtfDecidesWhetherSharpeningRuns)
{
    struct Case {
        const char *name;
        bool null;
        int32_t k[9];
        int32_t enabled;
        uint32_t mask;
    };
    const Case cases[] = {
        {"null", true, {}, 0, 0},
        {"identity", false, {0, 0, 0, 0, 100, 0, 0, 0, 0}, 0, 0x10},
        {"halving", false, {0, 0, 0, 0, 50, 0, 0, 0, 0}, 1, 0x10},
        {"five-tap", false, {0, -25, 0, -25, 200, -25, 0, -25, 0}, 1, 0xBA},
        {"all zero", false, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},
        {"corner", false, {1, 0, 0, 0, 100, 0, 0, 0, 0}, 1, 0x11},
    };
    for (const Case &c : cases) {
        DeviceState st;
        // Set beforehand so that the disabled cases show the call clearing it.
        st.sharpeningInUse = 1;
        setSharpeningKernel(st, c.null ? nullptr : c.k);
        EXPECT_EQ(st.sharpeningInUse, c.enabled) << c.name;
        EXPECT_EQ(st.kernelMask, c.mask) << c.name;
        // When disabled, the stored kernel keeps the identity centre of 100.
        if (c.enabled)
            EXPECT_EQ(0, std::memcmp(st.kernel, c.k, sizeof c.k)) << c.name;
        else
            EXPECT_EQ(st.kernel[4], 100) << c.name;
    }
}

TEST(Sharpening, UniformGreyAgainstTheWhiteBorder)
{
    PipelineRig rig;
    const int32_t k[9] = {0, -25, 0, -25, 200, -25, 0, -25, 0};
    setSharpeningKernel(*rig.state, k);
    rig.image(6, 4);
    rig.pipeline->chooseStage();
    ASSERT_EQ(rig.pipeline->stage(), ImagePipeline::Sharpening);
    // Every byte is 128, so any change in the output comes from the white border alone.
    std::vector<uint8_t> img(6 * 4 * 3, 128);
    feedLines(rig, img, 6, 4, {4}, false);
    const auto out = rig.sent();
    ASSERT_EQ(out.size(), img.size());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Counts the image edges the pixel touches: 0 inside, 1 on an edge, 2 at a corner.
            const int borders = (y == 0 || y == 3) + (x == 0 || x == 5);
            // The kernel sums to 100, so inside (25600 - 4*25*128)/100 = 128. One white (255)
            // neighbour gives (25600 - 25*(3*128 + 255))/100 = 96. A corner with two gives (25600
            // - 25*(2*128 + 2*255))/100 = 64.
            const uint8_t expected = borders == 0 ? 128 : (borders == 1 ? 96 : 64);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(out[(y * 6 + x) * 3 + c], expected) << "row " << y << " pixel " << x;
        }
}

TEST(Sharpening, CentreOnlyKernelsTruncateAndClamp)
{
    struct Case {
        int32_t k4;
        uint8_t value;
        uint8_t expected;
    };
    const Case cases[] = {
        {50, 255, 127},     {50, 3, 1},      {50, 1, 0},        // halving, truncated
        {199, 1, 1},        {-99, 1, 0},     {-1, 255, 0},      // 199 -> 1, -99 -> 0, negative -> 0
        {100, 255, 255},    {101, 255, 255}, {102, 250, 255},   // 25500 and up -> 255
        {0, 200, 0},                                            // all-zero kernel
        {40000, 1, 255},    {40000, 0, 0},   {-40000, 255, 0},  // beyond 16 bits
        {2147483647, 2, 0},                                     // 32-bit wrap: -2 / 100 = 0
    };
    for (const Case &c : cases) {
        PipelineRig rig;
        // Only the centre is nonzero, so each output byte depends on its own input alone and the
        // white border plays no part.
        const int32_t k[9] = {0, 0, 0, 0, c.k4, 0, 0, 0, 0};
        setSharpeningKernel(*rig.state, k);
        rig.image(40, 1);  // long enough for the vector path and its tail
        rig.pipeline->chooseStage();
        std::vector<uint8_t> img(40 * 3, c.value);
        feedLines(rig, img, 40, 1, {1}, false);
        const auto out = rig.sent();
        ASSERT_EQ(out.size(), img.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], c.expected) << "k4 " << c.k4 << " value " << int(c.value) << " at " << i;
    }
}

TEST(Sharpening, MatchesTheDefinitionAcrossKernelsWidthsAndSplits)
{
    struct Case {
        const char *name;
        int32_t k[9];
        int width, height;
        std::vector<int> split;
        uint16_t format;
    };
    const Case cases[] = {
        {"five-tap", {0, -25, 0, -25, 200, -25, 0, -25, 0}, 37, 9, {1}, 3},
        {"nine-tap corner", {1, 0, 0, 0, 100, 0, 0, 0, 0}, 37, 9, {2, 3}, 3},
        {"nine-tap blur", {11, 11, 11, 11, 12, 11, 11, 11, 11}, 64, 7, {7}, 3},
        {"strong negative", {-300, -200, -100, 50, 900, 50, -100, -200, -300}, 21, 5, {1, 4}, 3},
        {"wide coefficients", {0, -40000, 0, 0, 90000, 0, 0, -40000, 0}, 19, 6, {3}, 3},
        {"format 4 swaps in the output", {0, -10, 0, -10, 140, -10, 0, -10, 0}, 33, 6, {2}, 4},
        {"one pixel wide", {5, 10, 5, 10, 40, 10, 5, 10, 5}, 1, 4, {1}, 3},
        {"page width", {0, -25, 0, -25, 200, -25, 0, -25, 0}, 1844, 40, {23, 17}, 3},
    };
    // Each case is compared byte by byte with referenceFilter on the same random image (seed 7).
    // The cases cover widths from 1 to 1844, calls of one or several lines, and coefficients
    // beyond 16 bits.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PipelineRig rig;
        setSharpeningKernel(*rig.state, c.k);
        rig.image(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height), c.format);
        rig.pipeline->chooseStage();
        const auto img = randomImage(c.width, c.height, 7);
        // The swap flag follows format 4, and the reference swaps components 0 and 2 of its output
        // to match.
        feedLines(rig, img, c.width, c.height, c.split, c.format == 4);
        // The reference sums in 64 bits, divides by 100 toward zero and clamps to 0..255, with
        // white outside the image.
        const auto expected = referenceFilter(img, c.width, c.height, c.k, c.format == 4);
        const auto out = rig.sent();
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], expected[i]) << "byte " << i << " (row " << i / (c.width * 3) << ")";
        // No hand-over may exceed 81960 bytes. A page-width line is 5532 bytes, so at most 14
        // lines (77448 bytes) fit in one.
        for (const auto &piece : rig.pieces) EXPECT_LE(piece.size(), 81960u) << "output area size";
    }
}

TEST(Sharpening, RunsOneLineBehindAndFinishesInTheLastCall)
{
    PipelineRig rig;
    const int32_t k[9] = {0, 0, 0, 0, 50, 0, 0, 0, 0};
    setSharpeningKernel(*rig.state, k);
    const uint32_t line = 8 * 3;
    rig.image(8, 4);
    rig.pipeline->chooseStage();
    std::vector<uint8_t> img(line * 4, 200);
    std::vector<size_t> emitted;
    // Each call carries one 24-byte line. A line is passed on only once the line below has
    // arrived, so the first call sends nothing. The last call completes the image and sends both
    // the held line and its own: 0, 24, 24, 48.
    for (int row = 0; row < 4; ++row) {
        const size_t before = rig.sent().size();
        uint32_t size = line;
        // A null result pointer is accepted here.
        ASSERT_EQ(rig.pipeline->runStage(img.data() + row * line, &size, nullptr, false), 1);
        emitted.push_back(rig.sent().size() - before);
    }
    EXPECT_EQ(emitted, (std::vector<size_t>{0, line, line, 2 * line}));

    // An image of one line is filtered against white above and below.
    PipelineRig single;
    // Half the pixel above plus half the pixel below. With a black line and white outside, (50*255
    // + 50*255)/100 = 255, so the whole line comes out white.
    const int32_t blur[9] = {0, 50, 0, 0, 0, 0, 0, 50, 0};
    setSharpeningKernel(*single.state, blur);
    single.image(8, 1);
    single.pipeline->chooseStage();
    std::vector<uint8_t> one(line, 0);
    uint32_t size = line;
    ASSERT_EQ(single.pipeline->runStage(one.data(), &size, nullptr, false), 1);
    EXPECT_EQ(single.sent(), std::vector<uint8_t>(line, 255));
}

TEST(Sharpening, AFailedHandOverReportsTheBytesPassedOn)
{
    PipelineRig rig;
    const int32_t k[9] = {0, 0, 0, 0, 50, 0, 0, 0, 0};
    setSharpeningKernel(*rig.state, k);
    rig.image(1844, 40);  // 14 lines fill the output area
    rig.pipeline->chooseStage();
    // Index 1 is the second hand-over; the first succeeds and is recorded.
    rig.failAtPiece = 1;
    std::vector<uint8_t> img(1844 * 3 * 40, 10);
    // The whole image goes in one call: 40 lines of 5532 bytes, 221280 bytes.
    uint32_t size = static_cast<uint32_t>(img.size());
    uint16_t code = 0;
    EXPECT_EQ(rig.pipeline->runStage(img.data(), &size, &code, false), 0);
    EXPECT_EQ(code, 2600);
    // record resets failAtPiece, so any hand-over after the failure would have been recorded. A
    // single piece shows that runStage stopped at the failure.
    ASSERT_EQ(rig.pieces.size(), 1u);
    // size comes back as the bytes passed on: the first piece plus 14 lines of 5532 bytes.
    EXPECT_EQ(size, rig.pieces[0].size() + 14u * 1844 * 3);
}

// Sharpening wins over colour matching, which wins over post correction, which wins over plain. At
// width 4097 a sharpening-only setup gets Plain, while 4096 still sharpens.
TEST(StageChoice, LaterStagesWin)
{
    struct Case {
        bool post, colour, sharpen;
        uint16_t width;
        ImagePipeline::Stage expected;
    };
    const Case cases[] = {
        {false, false, false, 100, ImagePipeline::Plain},
        {true, false, false, 100, ImagePipeline::PostCorrection},
        {true, true, false, 100, ImagePipeline::ColorMatching},
        {false, true, false, 100, ImagePipeline::ColorMatching},
        {true, true, true, 100, ImagePipeline::Sharpening},
        {false, false, true, 4096, ImagePipeline::Sharpening},
        {false, false, true, 4097, ImagePipeline::Plain},
    };
    for (const Case &c : cases) {
        PipelineRig rig;
        rig.image(c.width, 10);
        // One entry off the identity tables is enough to turn post correction on.
        if (c.post) rig.state->postTables[1][7] = 8;
        if (c.colour) {
            // Both flags are needed; the check after the loop shows colorWorld alone gives Plain.
            rig.state->m_tColorMatch.loaded = 1;
            rig.state->m_tColorMatch.colorWorld = 1;
        }
        if (c.sharpen) {
            const int32_t k[9] = {0, 0, 0, 0, 50, 0, 0, 0, 0};
            setSharpeningKernel(*rig.state, k);
        }
        rig.pipeline->chooseStage();
        EXPECT_EQ(rig.pipeline->stage(), c.expected) << c.post << c.colour << c.sharpen << " " << c.width;
        // postCorrection follows the tables whichever stage is chosen.
        EXPECT_EQ(rig.pipeline->postCorrection(), c.post);
        // The rig's pre tables stay identity, and preCorrection is expected false.
        EXPECT_FALSE(rig.pipeline->preCorrection());
    }
    // A colour world without a loaded library is no colour matching.
    PipelineRig rig;
    rig.image(10, 10);
    rig.state->m_tColorMatch.colorWorld = 1;
    rig.pipeline->chooseStage();
    EXPECT_EQ(rig.pipeline->stage(), ImagePipeline::Plain);
}

// A stand-in colour world: inverts every byte and remembers what it saw.
struct InvertingMatcher {
    // Every byte handed to match, in order and before inversion. width comes from the last call,
    // and lines is summed over all calls.
    std::vector<uint8_t> seen;
    uint32_t width = 0, lines = 0;
    static int match(void *context, uint8_t *pixels, uint32_t width, uint32_t lines)
    {
        auto *m = static_cast<InvertingMatcher *>(context);
        m->seen.insert(m->seen.end(), pixels, pixels + width * lines * 3);
        m->width = width;
        m->lines += lines;
        for (uint32_t i = 0; i < width * lines * 3; ++i) pixels[i] = static_cast<uint8_t>(255 - pixels[i]);
        return 1;
    }
};

TEST(Stages, PlainPostAndColourOnOneChunk)
{
    // Two lines of two pixels each, 12 bytes.
    const std::vector<uint8_t> chunk = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};  // 2 x 2 pixels
    // Table c maps i to i + c + 1, so 10, 20, 30 become 11, 22, 33.
    auto post = [](PipelineRig &rig) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) rig.state->postTables[c][i] = static_cast<uint8_t>(i + c + 1);
    };
    struct Case {
        const char *name;
        bool withPost, withColour, swap;
        std::vector<uint8_t> expected;
    };
    // With swap, components 0 and 2 change places before the tables: (10, 20, 30) becomes (30, 20,
    // 10) and then (31, 22, 13), and (1, 2, 3) ends as (4, 4, 4). In the colour case the swapped
    // bytes are inverted: 255 - 30 = 225.
    const Case cases[] = {
        {"plain", false, false, false, chunk},
        {"plain swapped", false, false, true, {30, 20, 10, 60, 50, 40, 90, 80, 70, 3, 2, 1}},
        {"post", true, false, false, {11, 22, 33, 41, 52, 63, 71, 82, 93, 2, 4, 6}},
        {"post swapped", true, false, true, {31, 22, 13, 61, 52, 43, 91, 82, 73, 4, 4, 4}},
        {"colour swapped", false, true, true, {225, 235, 245, 195, 205, 215, 165, 175, 185, 252, 253, 254}},
    };
    for (const Case &c : cases) {
        PipelineRig rig;
        InvertingMatcher matcher;
        rig.image(2, 2);
        if (c.withPost) post(rig);
        if (c.withColour) {
            rig.state->m_tColorMatch.loaded = 1;
            rig.state->m_tColorMatch.colorWorld = 1;
            rig.pipeline->setMatcher(&InvertingMatcher::match, &matcher);
        }
        rig.pipeline->chooseStage();
        // Each case works on its own copy of chunk.
        auto data = chunk;
        uint32_t size = static_cast<uint32_t>(data.size());
        ASSERT_EQ(rig.pipeline->runStage(data.data(), &size, nullptr, c.swap), 1) << c.name;
        EXPECT_EQ(rig.sent(), c.expected) << c.name;
        if (c.withColour) {
            EXPECT_EQ(matcher.width, 2u);
            EXPECT_EQ(matcher.lines, 2u);
        }
    }
}

TEST(Stages, SharpenedLinesAreColourMatchedOrPostCorrectedWhenFlushed)
{
    const int32_t k[9] = {0, -10, 0, -10, 140, -10, 0, -10, 0};
    const auto img = randomImage(9, 5, 3);
    for (bool colour : {false, true}) {
        PipelineRig rig;
        InvertingMatcher matcher;
        setSharpeningKernel(*rig.state, k);
        // Only table 0 inverts; tables 1 and 2 keep the rig's identity.
        for (int i = 0; i < 256; ++i) rig.state->postTables[0][i] = static_cast<uint8_t>(255 - i);
        if (colour) {
            rig.state->m_tColorMatch.loaded = 1;
            rig.state->m_tColorMatch.colorWorld = 1;
            rig.pipeline->setMatcher(&InvertingMatcher::match, &matcher);
        }
        rig.image(9, 5, 4);
        rig.pipeline->chooseStage();
        feedLines(rig, img, 9, 5, {5}, true);
        auto expected = referenceFilter(img, 9, 5, k, true);
        if (colour) {
            // The matcher receives the lines after filtering and swapping.
            EXPECT_EQ(matcher.seen, expected) << "the colour world sees the filtered, swapped lines";
            // Colour matching takes the place of post correction. Every byte is inverted once by
            // the matcher, and component 0 is not inverted again by table 0.
            for (auto &b : expected) b = static_cast<uint8_t>(255 - b);
        } else {
            // Without colour, table 0 acts on component 0 of the filtered, swapped output.
            for (size_t i = 0; i < expected.size(); i += 3) expected[i] = static_cast<uint8_t>(255 - expected[i]);
        }
        EXPECT_EQ(rig.sent(), expected) << (colour ? "colour" : "post");
    }
}

}  // namespace
}  // namespace zyl

namespace zyl {
namespace {

// Every form, Portable included, is checked against the Portable result.
const PixelForm kForms[] = {PixelForm::Portable, PixelForm::Sse2, PixelForm::Ssse3, PixelForm::Avx2, PixelForm::Avx512};

TEST(PixelForms, FilterGivesTheSameBytesInEveryForm)
{
    // The third kernel puts the corner and centre at the two ends of the signed 16-bit range.
    const int32_t kernels[][9] = {
        {0, -25, 0, -25, 200, -25, 0, -25, 0},
        {3, -7, 11, -13, 170, 17, -19, 23, -29},
        {32767, 0, 0, 0, -32768, 0, 0, 0, 0},
    };
    // 77 pixels, 231 bytes per line.
    const size_t bytes = 3 * 77;  // vector bodies of every width and a tail
    // Reading lines of 81 pixels from byte 3 leaves one pixel before and three after the 231
    // bytes, so neighbour reads stay inside the buffers.
    const auto above = randomImage(81, 1, 1), line = randomImage(81, 1, 2), below = randomImage(81, 1, 3);
    for (const auto &k : kernels)
        for (bool fiveTap : {true, false}) {
            std::vector<uint8_t> reference(bytes), out(bytes);
            filterLineWith(PixelForm::Portable, reference.data(), above.data() + 3, line.data() + 3, below.data() + 3,
                           bytes, k, fiveTap);
            for (PixelForm form : kForms) {
                filterLineWith(form, out.data(), above.data() + 3, line.data() + 3, below.data() + 3, bytes, k,
                               fiveTap);
                EXPECT_EQ(out, reference) << "form " << int(form) << " k1 " << k[1] << " fiveTap " << fiveTap;
            }
        }
}

TEST(PixelForms, SwapAndTablesGiveTheSameBytesInEveryForm)
{
    uint8_t t[3][256];
    std::mt19937 gen(9);
    for (auto &table : t)
        for (auto &e : table) e = static_cast<uint8_t>(gen());
    // The pixel counts include 0, where nothing is to be done, and 1844, a page line.
    for (size_t pixels : {0, 1, 5, 16, 21, 22, 100, 1844}) {
        const auto src = randomImage(static_cast<int>(pixels), 1, static_cast<uint32_t>(pixels));
        // Expected values from the definition.
        std::vector<uint8_t> swapped = src, looked(src.size()), lookedSwapped(src.size());
        // The swap exchanges components 0 and 2. The swapped lookup applies table c to source
        // component 2 - c, which means swapping first and looking up after.
        for (size_t i = 0; i < pixels; ++i) {
            std::swap(swapped[3 * i], swapped[3 * i + 2]);
            for (int c = 0; c < 3; ++c) {
                looked[3 * i + c] = t[c][src[3 * i + c]];
                lookedSwapped[3 * i + c] = t[c][src[3 * i + 2 - c]];
            }
        }
        for (PixelForm form : kForms) {
            SCOPED_TRACE(testing::Message() << "form " << int(form) << ", " << pixels << " pixels");
            auto v = src;
            swapOuterComponentsWith(form, v.data(), pixels);
            EXPECT_EQ(v, swapped);
            for (bool swap : {false, true}) {
                std::vector<uint8_t> out(src.size());
                applyTablesWith(form, out.data(), src.data(), pixels, t[0], t[1], t[2], swap);
                EXPECT_EQ(out, swap ? lookedSwapped : looked) << "swap " << swap;
                auto inPlace = src;
                // Source and destination are the same buffer.
                applyTablesWith(form, inPlace.data(), inPlace.data(), pixels, t[0], t[1], t[2], swap);
                EXPECT_EQ(inPlace, swap ? lookedSwapped : looked) << "in place, swap " << swap;
            }
        }
    }
}

}  // namespace
}  // namespace zyl
