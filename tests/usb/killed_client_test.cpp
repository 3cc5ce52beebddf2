// A client killed in the middle of a page through the broker. Over USB the
// printer has one stream for every process, so it would go on taking the
// next client's commands as page data; the broker completes the abandoned
// page with white and cancels its job before anything else reaches the
// printer, and the next client prints at once.

#include <algorithm>

#include "broker_fixture.h"
#include "sha256.h"
#include "virtual_printer.h"
#include "worker_page.h"

namespace usbtest {
namespace {

constexpr size_t kPageBytes = size_t(kWorkerWidth) * 3 * kWorkerHeight;

bool logHas(const std::string &file, const std::string &text)
{
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// The test's own client (the SDK with 3 s time-outs, opened once): Get
// Status, then (with `page`) a whole page of `seed`.
void statusAndPage(uint8_t seed, bool page)
{
    uint16_t code = 0xFFFF;
    // The first wait finds the printer's mutex abandoned by the killed client:
    // the SDK hands it back and reports 1500 once.
    if (zylusb_status(&code) == 0 && code == 1500) {
        code = 0xFFFF;
    } else {
        ASSERT_EQ(code, 0) << "the status right after the kill";
    }
    ASSERT_EQ(zylusb_status(&code), 1) << code;
    if (!page) return;
    ASSERT_TRUE(selectFirstPaper());
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, kWorkerWidth, kWorkerHeight, &code), 1) << code;
    uint16_t pageId = 0;
    ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    const std::vector<uint8_t> bytes = workerPage(seed);
    uint32_t size = uint32_t(bytes.size());
    ASSERT_EQ(zylusb_write(bytes.data(), &size, &code), 1) << code;
    ASSERT_EQ(zylusb_endpage(&code), 1) << code;
}

TEST_F(BrokerTest, AClientKilledInAPageLeavesThePrinterReadyForTheNext)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_open(&code), 1) << code;

    struct Case {
        const char *when;
        size_t stopAfter;  // page bytes the killed client wrote
        bool atOnce;       // the next client starts right after the kill, and prints a page
    };
    // Where the missing part is large, completing it takes seconds on the
    // emulated bus (a real one moves ~40 MB/s): the next client then waits
    // for the broker's word, as its 3 s time-out is shorter, and asks for
    // the status only (a page takes seconds here too).
    const Case cases[] = {
        {"right after the page start", 0, false},
        {"at 30 %", kPageBytes * 3 / 10, false},
        {"at 90 %", kPageBytes * 9 / 10, true},
    };
    size_t pagesSoFar = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.when);
        const std::string workerLog = m_root + "/killed" + std::to_string(k) + ".log";
        zylemu::ChildProcess worker;
        ASSERT_TRUE(worker.start(USB_SDK_WORKER, {printer.serial(), "1", "7", std::to_string(c.stopAfter)}, workerLog));
        ASSERT_TRUE(waitFor([&] { return logHas(workerLog, "stopped"); }, std::chrono::seconds(60)))
            << "the client never reached its stop\n"
            << brokerLog();
        ASSERT_TRUE(worker.kill().has_value());

        const std::string recovered = "job cancel acknowledged";
        const auto countRecoveries = [&] {
            std::string text = brokerLog();
            size_t n = 0;
            for (size_t at = text.find(recovered); at != std::string::npos; at = text.find(recovered, at + 1)) ++n;
            return n;
        };
        if (!c.atOnce) {
            ASSERT_TRUE(waitFor([&] { return countRecoveries() == k + 1; }, std::chrono::seconds(60))) << brokerLog();
        }
        statusAndPage(uint8_t(k + 1), c.atOnce);
        if (HasFatalFailure()) {
            ADD_FAILURE() << brokerLog() << printer.control("stats");
            return;
        }
        EXPECT_EQ(countRecoveries(), k + 1) << brokerLog();

        // The abandoned page (completed: what the client wrote, then white)
        // and the next client's page, whole.
        const size_t expected = pagesSoFar + (c.atOnce ? 2 : 1);
        const auto pages = printer.waitForPages(expected, std::chrono::seconds(30));
        ASSERT_EQ(pages.size(), expected) << brokerLog();
        if (c.atOnce) {
            const std::vector<uint8_t> mine = workerPage(uint8_t(k + 1));
            EXPECT_EQ(pages.back().json.at("sha256"), zylemu::Sha256::hex(mine.data(), mine.size()));
        }
        std::vector<uint8_t> abandoned;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(zyltest::readPngRgb(pages[pagesSoFar].pngPath, abandoned, w, h));
        ASSERT_EQ(abandoned.size(), kPageBytes);
        const std::vector<uint8_t> killed = workerPage(7);
        const size_t written =
            size_t(std::find_if(abandoned.rbegin(), abandoned.rend(), [](uint8_t b) { return b != 0xFF; }).base() -
                   abandoned.begin());
        // The killed client stopped at the first whole call past its mark;
        // the SDK had sent all of it but a last piece under 4096 bytes.
        const size_t handedOver = (c.stopAfter + kWorkerBytesPerCall - 1) / kWorkerBytesPerCall * kWorkerBytesPerCall;
        EXPECT_LE(written, handedOver);
        if (handedOver > 0) {
            EXPECT_GT(written + 2 * 4096, handedOver);
        }
        EXPECT_TRUE(std::equal(abandoned.begin(), abandoned.begin() + long(written), killed.begin()))
            << "the abandoned page is not the killed client's bytes followed by white";
        pagesSoFar = expected;
    }
    EXPECT_EQ(printer.stat("protocol_errors"), 0) << printer.control("stats");
    EXPECT_EQ(printer.stat("interleaved"), 0);
    zylusb_close();
}

}  // namespace
}  // namespace usbtest
