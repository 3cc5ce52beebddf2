// Two SDK processes share one printer through the broker, as they share a
// virtual printer: both print their pages, every page arrives whole (its
// bytes are exactly one worker's page), and no command of one process lands
// inside the other's data phase.

#include <map>

#include "broker_fixture.h"
#include "sha256.h"
#include "worker_page.h"

namespace usbtest {
namespace {

TEST_F(BrokerTest, TwoProcessesShareThePrinterWithoutInterleaving)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();

    constexpr int kPages = 1;
    std::map<std::string, int> expected;  // page hash -> worker
    zylemu::ChildProcess workers[2];
    for (int w = 0; w < 2; ++w) {
        const std::vector<uint8_t> page = workerPage(uint8_t(w + 1));
        expected[zylemu::Sha256::hex(page.data(), page.size())] = w;
        ASSERT_TRUE(workers[w].start(USB_SDK_WORKER, {printer.serial(), std::to_string(kPages), std::to_string(w + 1)},
                                     m_root + "/worker" + std::to_string(w) + ".log"));
    }
    for (int w = 0; w < 2; ++w) {
        auto status = workers[w].wait(120000);
        int code = -1;
        ASSERT_TRUE(status && zylemu::ChildProcess::exitedNormally(*status, &code)) << "worker " << w;
        std::ifstream in(m_root + "/worker" + std::to_string(w) + ".log");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(code, 0) << "worker " << w << ": " << text.str() << brokerLog();
    }
    const auto pages = printer.waitForPages(2 * kPages, std::chrono::seconds(30));
    ASSERT_EQ(pages.size(), size_t(2 * kPages)) << printer.control("stats") << "\n" << brokerLog();
    int perWorker[2] = {0, 0};
    for (const PageRecord &p : pages) {
        auto it = expected.find(p.json.at("sha256"));
        ASSERT_NE(it, expected.end()) << "a page mixed from both workers: " << p.pngPath;
        ++perWorker[it->second];
    }
    EXPECT_EQ(perWorker[0], kPages);
    EXPECT_EQ(perWorker[1], kPages);
    EXPECT_EQ(printer.stat("interleaved"), 0);
    EXPECT_EQ(printer.stat("protocol_errors"), 0);
}

}  // namespace
}  // namespace usbtest
