// The page's byte count holds on both sides: bytes past the page total are
// refused before any of them reaches the printer, and a page ended early is
// completed with white so that the printer's data phase ends where it
// expects and its next command is read as one.

#include <thread>

#include "bounded_call.h"
#include "print_fixture.h"

namespace printe2e {
namespace {

constexpr uint16_t kWidth = 1844, kHeight = 1240;
constexpr uint32_t kLine = kWidth * 3u;

class PageBounds : public PrintE2E {
protected:
    void SetUp() override
    {
        start();
        selectPaper(kWidth, kHeight, 0);
    }

    void startPage()
    {
        uint16_t code = 0xFFFF, pageId = 0;
        ASSERT_EQ(zylusb_imageformat(3, 3, 8, kWidth, kHeight, &code), 1) << code;
        ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    }

    // Writes bytes [from, to) of the image in calls of at most 97 lines.
    void writeRange(const std::vector<uint8_t> &img, size_t from, size_t to)
    {
        for (size_t at = from; at < to;) {
            uint32_t size = uint32_t(std::min<size_t>(97 * kLine, to - at));
            const uint32_t offered = size;
            uint16_t code = 0xFFFF;
            ASSERT_EQ(zylusb_write(img.data() + at, &size, &code), 1) << code;
            ASSERT_EQ(size, offered);
            at += size;
        }
    }

    // A whole page printed after the case: the printer is still in step.
    void expectNextPagePrints(size_t pageNumber)
    {
        const auto img = noiseImage(kWidth, kHeight, 4242);
        const auto began = std::chrono::steady_clock::now();
        printImages({img}, kWidth, kHeight);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20))
            << "the next page waited for the printer";
        expectPage(pageNumber, img, kWidth, kHeight);
        EXPECT_EQ(m_printer->stat("protocol_errors"), 0);
        EXPECT_EQ(m_printer->stat("dropped"), 0);
    }
};

TEST_F(PageBounds, BytesPastThePageTotalAreRefusedAndNothingOfThemIsSent)
{
    struct Case {
        const char *name;
        size_t before;  // image bytes written first
        size_t excess;  // bytes of the refused call past the page total
        size_t call;    // size of the refused call
    };
    const size_t page = size_t(kLine) * kHeight;
    const Case cases[] = {
        {"one line after a complete page", page, kLine, kLine},
        {"a partial line after a complete page", page, 100, 100},
        {"8 MB after a complete page", page, 8u << 20, 8u << 20},
        {"a call that runs one line past the end", page - 10 * kLine, kLine, 11 * kLine},
        {"a partial call that runs past the end", page - 100, 50, 150},
    };
    size_t pages = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto img = noiseImage(kWidth, kHeight, uint32_t(pages + 1));
        startPage();
        writeRange(img, 0, c.before);
        std::vector<uint8_t> call(c.call, 0x5A);
        std::copy(img.begin() + long(c.before), img.end(), call.begin());
        uint32_t size = uint32_t(call.size());
        uint16_t code = 0xFFFF;
        int ok = -1;
        EXPECT_TRUE(zyltest::returnsWithin(
            std::chrono::seconds(10), [&] { ok = zylusb_write(call.data(), &size, &code); },
            [&] { m_printer->kill(); }))
            << "the write blocked";
        ASSERT_TRUE(m_printer->running());
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(code, 1006);
        EXPECT_EQ(size, 0u) << "nothing of the call counts as taken";
        // The rest of the page, then the page end: the page is the image.
        writeRange(img, c.before, page);
        EXPECT_EQ(zylusb_endpage(&code), 1);
        EXPECT_EQ(code, 0);
        expectPage(++pages, img, kWidth, kHeight);
        EXPECT_EQ(m_printer->stat("protocol_errors"), 0);
    }
    expectNextPagePrints(++pages);
}

TEST_F(PageBounds, AnIncompletePageIsFilledWithWhiteAndReportedAsIncomplete)
{
    struct Case {
        const char *name;
        size_t written;  // image bytes written before the page end
    };
    const size_t page = size_t(kLine) * kHeight;
    const Case cases[] = {
        {"nothing written", 0},
        {"half the lines", page / 2 / kLine * kLine},
        {"half the lines and part of one", page / 2 / kLine * kLine + 1000},
        {"all but the last byte", page - 1},
    };
    size_t pages = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto img = noiseImage(kWidth, kHeight, uint32_t(pages + 7));
        startPage();
        writeRange(img, 0, c.written);
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_endpage(&code), 0);
        EXPECT_EQ(code, 1006);
        // The printer got a whole page: what was written, then white.
        std::vector<uint8_t> expected(page, 0xFF);
        std::copy(img.begin(), img.begin() + long(c.written), expected.begin());
        expectPage(++pages, expected, kWidth, kHeight);
        // A second page end has nothing left to complete.
        EXPECT_EQ(zylusb_endpage(&code), 1);
        EXPECT_EQ(code, 0);
    }
    expectNextPagePrints(++pages);
}

}  // namespace
}  // namespace printe2e
