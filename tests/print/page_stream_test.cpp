// The page stream: whole lines through the pipeline, partial lines around
// it, print lines packed into 4096-byte blocks, the two-image page, and the
// refusals that keep a misused page from writing out of bounds.

#include <gtest/gtest.h>

#include <numeric>

#include "pipeline_rig.h"
#include "print/page_writer.h"
#include "print/paper_table.h"

namespace zyl {
namespace {

// Wires a PageWriter and pipeline to in-memory buffers: writer.write feeds the pipeline, whose
// sender hands bytes to the assembler through toAssembler, and the assembler's 4096-byte blocks
// reach writeBlock, which records each block's size and appends its bytes to printed.
struct PageRig : test::PipelineRig {
    std::vector<uint8_t> staging = std::vector<uint8_t>(kStagingBufferSize);
    std::vector<uint8_t> block = std::vector<uint8_t>(kOutputBlockSize);
    std::vector<uint8_t> work = std::vector<uint8_t>(kLineBufferSize);
    // Filled with 0xFF, the value the two-image test expects in the gap between the images.
    std::vector<uint8_t> blank = std::vector<uint8_t>(kBlankLineSize, 0xFF);
    std::vector<uint8_t> twoImage;
    std::vector<uint32_t> blockSizes;
    std::vector<uint8_t> printed;  // bytes the printer received
    int failAtBlock = -1;          // this block write fails ...
    uint32_t partial = 0;          // ... after writing this many bytes
    uint16_t statusCode = 2305;    // what the printer reports after a failure
    // The base PipelineRig is constructed before this member, so state and pipeline already exist
    // when the writer is bound to them.
    PageWriter writer{*state, *pipeline, &PageRig::status, this};

    PageRig()
    {
        state->stagingBuffer = staging.data();
        state->outputBlock = block.data();
        state->lineBuffer = work.data();
        state->blankLine = blank.data();
        // Printer 0 lets writes proceed; the misuse test sets 200 and expects refusal with 2000.
        state->m_bySelectPrinter = 0;
        pipeline->setSender(&PageRig::toAssembler, this);
        pipeline->assembler().setBlockWriter(&PageRig::writeBlock, this);
    }

    // Page start for the paper table row with this id.
    void start(uint16_t paperId, uint16_t format = 3, bool twoImageBuffer = true)
    {
        for (uint32_t i = 0; i < kPaperTableRows; ++i)
            if (kPaperTable[i].id == paperId) state->currentPaper = &kPaperTable[i];
        image(state->currentPaper->imageWidth, state->currentPaper->imageHeight, format);
        // The two-image buffer is attached only for rows in the two-image cut mode and only when
        // asked, so the misuse test can start such a page without one.
        if (state->currentPaper->cutMode == kTwoImageCutMode && twoImageBuffer) {
            twoImage.assign(kTwoImageBufferSize, 0);
            state->twoImageBuffer = twoImage.data();
        }
        // Clears page data and the assembler, then chooses the stage last so it reflects the
        // paper, format and correction tables already set; tests that fill tables do so before
        // calling start.
        state->m_tData = PageData{};
        pipeline->assembler().reset();
        pipeline->chooseStage();
    }

    // size goes in as the byte count and comes back as what the writer reports taken, passed out
    // through taken when asked.
    int write(const uint8_t *data, uint32_t size, uint16_t *code, uint32_t *taken = nullptr)
    {
        uint32_t n = size;
        const int ok = writer.write(data, &n, code);
        if (taken) *taken = n;
        return ok;
    }

    static int toAssembler(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult)
    {
        return static_cast<PageRig *>(context)->pipeline->assembler().assemble(data, size, rResult);
    }
    static int writeBlock(void *context, const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
    {
        auto *rig = static_cast<PageRig *>(context);
        // blockSizes counts only successful writes, so its size is the index of the block now
        // being written; the injected failure fires once, sends partial bytes to printed, reports
        // 2600 and is not recorded in blockSizes.
        if (static_cast<int>(rig->blockSizes.size()) == rig->failAtBlock) {
            rig->failAtBlock = -1;
            *rWritten = rig->partial;
            rig->printed.insert(rig->printed.end(), bytes, bytes + rig->partial);
            *rResult = 2600;
            return 0;
        }
        rig->blockSizes.push_back(length);
        rig->printed.insert(rig->printed.end(), bytes, bytes + length);
        *rWritten = length;
        *rResult = 0;
        return 1;
    }
    // Always succeeds; the failure test expects this value, not the 2600 from the block write, as
    // the writer's reported code.
    static int status(void *context, uint16_t *rResult)
    {
        *rResult = static_cast<PageRig *>(context)->statusCode;
        return 1;
    }
};

// Deterministic pseudo-random bytes: the seed is scrambled by one multiplication, then a linear
// congruential step per byte keeps bits 16 to 23, so misplaced or repeated bytes show up in
// comparisons.
std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// Counts blocks of 4096 bytes and returns the size of the last one.
std::pair<size_t, uint32_t> blockShape(const std::vector<uint32_t> &sizes)
{
    // Every block but the last must be 4096 bytes, and a last block of 4096 counts as full with
    // remainder 0; 6859680 bytes give 1674 full blocks (6856704 bytes) and a last block of 2976.
    size_t full = 0;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], 4096u) << "block " << i;
        ++full;
    }
    if (!sizes.empty() && sizes.back() == 4096) return {full + 1, 0};
    return {full, sizes.empty() ? 0 : sizes.back()};
}

// A page of paper 200 is 1240 lines of 1844 three-byte pixels, 1240 × 5532 = 6859680 bytes; the
// same blocks must arrive whether written at once, ten lines (55320 bytes) at a time, or in
// 777-byte pieces that split lines.
TEST(PageStream, FullPageBlocksForEveryWayOfWriting)
{
    struct Case {
        const char *name;
        uint32_t piece;  // bytes per write call
    };
    const Case cases[] = {
        {"one call", 6859680},
        {"ten lines a call", 55320},
        {"777 bytes a call (bypass, lines split across calls)", 777},
    };
    const auto page = pattern(6859680, 1);
    for (const Case &c : cases) {
        PageRig rig;
        rig.start(200);
        for (uint32_t at = 0; at < page.size(); at += c.piece) {
            const uint32_t n = std::min<uint32_t>(c.piece, static_cast<uint32_t>(page.size()) - at);
            uint16_t code = 1;
            uint32_t taken = 0;
            ASSERT_EQ(rig.write(page.data() + at, n, &code, &taken), 1) << c.name;
            ASSERT_EQ(code, 0);
            ASSERT_EQ(taken, n);
        }
        EXPECT_EQ(blockShape(rig.blockSizes), (std::pair<size_t, uint32_t>{1674, 2976})) << c.name;
        EXPECT_TRUE(rig.printed == page) << c.name;
    }
}

// Paper 600 is two-image: the output is the second image, twelve 0xFF lines, then the first, 2 ×
// 6859680 + 12 × 5532 = 13785744 bytes, which is 3365 full blocks and 2704 over.
TEST(PageStream, TwoImagePageSendsSecondImageGapThenFirst)
{
    PageRig rig;
    rig.start(600);
    const auto first = pattern(6859680, 2), second = pattern(6859680, 3);
    uint16_t code = 1;
    ASSERT_EQ(rig.write(first.data(), 6859680, &code), 1);
    EXPECT_TRUE(rig.blockSizes.empty()) << "nothing goes out before both images are in";
    ASSERT_EQ(rig.write(second.data(), 6859680, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(blockShape(rig.blockSizes), (std::pair<size_t, uint32_t>{3365, 2704}));
    ASSERT_EQ(rig.printed.size(), 13785744u);
    const size_t line = 1844 * 3;
    EXPECT_TRUE(std::equal(second.begin(), second.end(), rig.printed.begin()));
    EXPECT_TRUE(std::all_of(rig.printed.begin() + 6859680, rig.printed.begin() + 6859680 + 12 * line,
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), rig.printed.begin() + 6859680 + 12 * line));
}

// postTables[0] is inverted, so any byte that went through post-correction would differ; the
// writes are 8298 and 2766 bytes, neither a whole number of 5532-byte lines, and the bytes still
// arrive unchanged with imageBytesDone left at 0.
TEST(PageStream, PartialLinesBypassThePipeline)
{
    PageRig rig;
    for (int i = 0; i < 256; ++i)
        rig.state->postTables[0][i] = static_cast<uint8_t>(255 - i);  // would change every first component
    rig.start(200);
    ASSERT_EQ(rig.pipeline->stage(), ImagePipeline::PostCorrection);
    const uint32_t line = 1844 * 3;
    const auto data = pattern(2 * line, 4);
    uint16_t code = 1;
    ASSERT_EQ(rig.write(data.data(), line + line / 2, &code), 1);
    ASSERT_EQ(rig.write(data.data() + line + line / 2, line / 2, &code), 1);
    // Two lines: two blocks went out, the rest waits in the output block.
    ASSERT_EQ(rig.printed.size(), 8192u);
    std::vector<uint8_t> arrived = rig.printed;
    // The 11064 bytes written are the 8192 sent plus 2872 still held in the output block.
    arrived.insert(arrived.end(), rig.block.begin(), rig.block.begin() + (2 * line - 8192));
    EXPECT_TRUE(arrived == data) << "the bytes went out unchanged";
    EXPECT_EQ(rig.state->m_tData.imageBytesDone, 0u);
}

// Format 4 reverses the three components, so (10, 20, 30) arrives as (30, 20, 10); the reversal
// happens in pre-correction when it is on, else in post-correction, so with both on pre gives (31,
// 22, 13) and post then adds 10, 20 and 30 to give (41, 42, 43).
TEST(PageStream, FormatFourSwapsExactlyOnce)
{
    struct Case {
        const char *name;
        bool pre, post;
        uint8_t expected[3];  // for the pixel (10, 20, 30)
    };
    // pre: table k adds k + 1; post: table k adds 10 x (k + 1).
    const Case cases[] = {
        {"plain", false, false, {30, 20, 10}},
        {"pre-correction does the swap", true, false, {31, 22, 13}},
        {"post-correction does the swap", false, true, {40, 40, 40}},
        {"pre swaps, post does not", true, true, {41, 42, 43}},
    };
    for (const Case &c : cases) {
        PageRig rig;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 256; ++i) {
                if (c.pre) rig.state->preTables[k][i] = static_cast<uint8_t>(i + k + 1);
                if (c.post) rig.state->postTables[k][i] = static_cast<uint8_t>(i + 10 * (k + 1));
            }
        rig.start(200, 4);
        EXPECT_EQ(rig.pipeline->preCorrection(), c.pre);
        std::vector<uint8_t> lines(2 * 1844 * 3);
        for (size_t i = 0; i < lines.size(); i += 3) {
            lines[i] = 10;
            lines[i + 1] = 20;
            lines[i + 2] = 30;
        }
        uint16_t code = 1;
        ASSERT_EQ(rig.write(lines.data(), static_cast<uint32_t>(lines.size()), &code), 1) << c.name;
        ASSERT_GE(rig.printed.size(), 4096u);
        // The first block holds 1365 whole pixels, 4095 bytes, and only those are compared.
        for (size_t i = 0; i < 4095; i += 3)
            ASSERT_EQ(0, std::memcmp(&rig.printed[i], c.expected, 3)) << c.name << " at " << i;
    }
}

// Block 3 fails after partial bytes: the writer returns 0 with the status callback's code and
// reports nothing taken, and the 4096 − partial unwritten bytes stay at the front of the output
// block; with partial 1000 the retried block 3 is 3096 kept bytes followed by the first 1000 bytes
// of the next write.
TEST(PageStream, FailedBlockWriteKeepsTheUnwrittenBytesFirst)
{
    for (uint32_t partial : {0u, 1000u}) {
        PageRig rig;
        rig.start(200);
        const auto page = pattern(6859680, 5);
        const uint32_t tenLines = 10 * 1844 * 3;
        rig.failAtBlock = 3;
        rig.partial = partial;
        uint16_t code = 0;
        uint32_t taken = 99;
        EXPECT_EQ(rig.write(page.data(), tenLines, &code, &taken), 0);
        EXPECT_EQ(code, 2305) << "the printer's own report";
        EXPECT_EQ(taken, 0u);
        EXPECT_EQ(rig.state->outputFree, partial) << "the unwritten bytes fill the block";
        EXPECT_EQ(rig.state->m_tData.heldBytes, 0u);
        // The next write sends the kept bytes first; the stream stays in order.
        const size_t before = rig.printed.size();
        ASSERT_EQ(rig.write(page.data() + tenLines, tenLines, &code, &taken), 1);
        EXPECT_EQ(rig.blockSizes[3], 4096u);
        EXPECT_TRUE(std::equal(rig.printed.begin() + before, rig.printed.begin() + before + 4096 - partial,
                               page.begin() + 3 * 4096 + partial));
        EXPECT_TRUE(
            std::equal(rig.printed.begin() + before + 4096 - partial, rig.printed.end(), page.begin() + tenLines));
    }
}

// Each misuse returns 0 with its code, leaves twoImageFill as it was and sends no block; two
// images hold 2 × 6859680 = 13719360 bytes, so 13719000 + 1000 is 640 too many and 6859680 +
// 6859681 is one too many.
TEST(PageStream, MisusedWritesAreRefusedWithoutTouchingMemory)
{
    const auto data = pattern(6859680, 6);
    struct Case {
        const char *name;
        uint16_t paper;  // 0: no page started
        bool twoImageBuffer;
        uint32_t prefill;  // two-image bytes collected before the write
        uint8_t printer;
        uint32_t size;
        uint16_t expectedCode;
    };
    const Case cases[] = {
        {"no page started", 0, true, 0, 0, 5532, 1006},
        {"two-image page without its buffer", 600, false, 0, 0, 5532, 1006},
        {"two-image data past one page", 600, true, 13719000, 0, 1000, 1006},
        {"two-image data past the buffer", 600, true, 6859680, 0, 6859681, 1006},
        {"no printer selected", 200, true, 0, 200, 5532, 2000},
    };
    for (const Case &c : cases) {
        PageRig rig;
        if (c.paper) rig.start(c.paper, 3, c.twoImageBuffer);
        rig.state->twoImageFill = c.prefill;
        rig.state->m_bySelectPrinter = c.printer;
        uint16_t code = 0;
        EXPECT_EQ(rig.write(data.data(), c.size, &code), 0) << c.name;
        EXPECT_EQ(code, c.expectedCode) << c.name;
        EXPECT_EQ(rig.state->twoImageFill, c.prefill) << c.name;
        EXPECT_TRUE(rig.blockSizes.empty()) << c.name;
    }
    // After a refused overrun the right amount still completes the page.
    PageRig rig;
    rig.start(600);
    uint16_t code = 0;
    ASSERT_EQ(rig.write(data.data(), 6859680, &code), 1);
    EXPECT_EQ(rig.write(data.data(), 6859681, &code), 0);
    ASSERT_EQ(rig.write(data.data(), 6859680, &code), 1);
    EXPECT_EQ(rig.printed.size(), 13785744u);
    // Nothing to write succeeds and sends nothing.
    PageRig empty;
    empty.start(200);
    // Null data with a nonzero size and a zero size both count as nothing to write.
    EXPECT_EQ(empty.write(nullptr, 100, &code), 1);
    EXPECT_EQ(empty.write(data.data(), 0, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(empty.blockSizes.empty());
}

}  // namespace
}  // namespace zyl
