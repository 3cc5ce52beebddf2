// A printer that is gone: its daemon killed (the socket file stays behind)
// or unplugged (socket removed, connections closed). It is no longer
// selectable, and a direct transfer blocked on it (the printer had stopped
// reading or had nothing to send) ends at once with 2600 when it goes.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "child_process.h"
#include "control_fixture.h"

namespace ctltest {
namespace {

using Clock = std::chrono::steady_clock;

enum class Going { Killed, Unplugged };

const char *goingName(Going g)
{
    return g == Going::Killed ? "killed" : "unplugged";
}

class GonePrinter : public Printers, public ::testing::WithParamInterface<Going> {
protected:
    void SetUp() override { startPrinters({{'G', "GONE"}}); }

    // A running printer unplugs itself; a stopped one (it serves nothing,
    // not even its control socket) loses its socket file and then its
    // process, which closes its connections.
    void makeGone(Going g)
    {
        if (g == Going::Killed) {
            printer(0).kill();
        } else if (m_stopped) {
            ::unlink(printer(0).socketPath().c_str());
            printer(0).kill();
        } else {
            ASSERT_EQ(printer(0).control("unplug").rfind("ok", 0), 0u);
        }
    }

    // Runs call while the printer is still there but does not serve it;
    // after a moment the printer goes. Returns how long the call went on
    // after the printer began to go (negative: it returned before).
    std::chrono::milliseconds endsAfterGoing(Going g, const std::function<void()> &call)
    {
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        Clock::time_point gone{};
        std::thread ender([&] {
            std::unique_lock<std::mutex> lock(m);
            if (cv.wait_for(lock, std::chrono::milliseconds(1500), [&] { return finished; })) return;
            gone = Clock::now();
            lock.unlock();
            makeGone(g);
        });
        call();
        const Clock::time_point returned = Clock::now();
        {
            std::lock_guard<std::mutex> lock(m);
            finished = true;
        }
        cv.notify_all();
        ender.join();
        if (gone == Clock::time_point{}) return std::chrono::milliseconds(-1);
        return std::chrono::duration_cast<std::chrono::milliseconds>(returned - gone);
    }

    // The printer stops reading and answering: its process is stopped.
    void stopServing()
    {
        ASSERT_EQ(::kill(printer(0).pid(), SIGSTOP), 0);
        m_stopped = true;
    }

    bool m_stopped = false;
};

TEST_P(GonePrinter, IsNotSelectable)
{
    openSdk();
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_status(&code), 1) << code;
    makeGone(GetParam());

    code = 0;
    EXPECT_EQ(zylusb_selectPrinter(0, &code), 255);
    EXPECT_EQ(code, 1008);
    code = 0;
    EXPECT_EQ(zylusb_selectPrinter(255, &code), 255) << "the current selection is gone";
    EXPECT_EQ(code, 1008);
    code = 0;
    EXPECT_EQ(zylusb_selectPrinterLbl(nullptr, &code), 0);
    EXPECT_EQ(code, 2000);
    code = 0;
    EXPECT_EQ(zylusb_selectPrinterSN(0xFFFFFFFFu, 0xFFFFFFFFu, &code), 1);
    EXPECT_EQ(code, 1008);
    uint8_t ids[128];
    EXPECT_EQ(zylusb_listupPrinter(ids), 0);
}

// Page data: the printer stops reading in the middle of a page.
TEST_P(GonePrinter, EndsBlockedPageDataAtOnce)
{
    openSdk();
    uint16_t width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(selectFirstPaperPage(width, height));
    uint16_t code = 0xFFFF;
    uint16_t pageId = 0;
    ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    stopServing();
    std::vector<uint8_t> image(size_t(width) * height * 3, 0x40);
    uint32_t size = uint32_t(image.size());
    int ok = -1;
    const auto after = endsAfterGoing(GetParam(), [&] { ok = zylusb_write(image.data(), &size, &code); });
    EXPECT_GE(after.count(), 0) << "the write did not block";
    EXPECT_LT(after.count(), 3000) << "the write went on after the printer was gone";
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(size, 0u);
    // The page end gives back the page's hold on the printer's mutex, even
    // after the device watch took the printer out of the table (no handle
    // closed under the page): another process can take it at once.
    zylusb_endpage(&code);
    zylemu::ChildProcess probe;
    ASSERT_TRUE(probe.start(CONTROL_MUTEX_PROBE, {printerMutexName(printer(0).serial(), printer(0).deviceDir())},
                            m_logDir + "/probe.out"));
    const std::optional<int> status = probe.wait(10000);
    int exitCode = -1;
    EXPECT_TRUE(status && zylemu::ChildProcess::exitedNormally(*status, &exitCode) && exitCode == 0)
        << "the printer's mutex is still held";
}

// The debug log: the printer sends nothing.
TEST_P(GonePrinter, EndsABlockedDebugLogReadAtOnce)
{
    openSdk();
    stopServing();
    uint8_t data[256];
    uint16_t code = 0xFFFF;
    int ok = -1;
    const auto after = endsAfterGoing(GetParam(), [&] { ok = zylusb_DebugLog(data, &code); });
    EXPECT_GE(after.count(), 0) << "the read did not block";
    EXPECT_LT(after.count(), 3000) << "the read went on after the printer was gone";
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code, 2600);
}

// Download data: the printer stops reading in the middle of a program.
TEST_P(GonePrinter, EndsBlockedDownloadDataAtOnce)
{
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_openDownload(-1, &code), 1) << code;
    m_opened = true;
    const uint32_t total = 8u << 20;
    ASSERT_EQ(zylusb_startDlMode(1, 0, total, &code), 1) << code;
    stopServing();
    std::vector<uint8_t> program(total, 0x33);
    uint32_t size = total;
    int ok = -1;
    const auto after = endsAfterGoing(GetParam(), [&] { ok = zylusb_continue(program.data(), &size, &code); });
    EXPECT_GE(after.count(), 0) << "the download did not block";
    EXPECT_LT(after.count(), 3000) << "the download went on after the printer was gone";
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code, 2600);
}

// A printer killed with SIGKILL before the SDK opens leaves its socket file;
// sorted before a live printer it hides nothing: the open lists the live
// one, which answers. (Listed, the dead file took index 0 and the listing
// looked no further than the one printer it opened.)
class KilledFirst : public Printers {};

TEST_F(KilledFirst, HidesNoLivePrinter)
{
    startPrinters({{'A', "DEAD"}, {'B', "LIVE"}});
    printer(0).kill();
    ASSERT_EQ(::access(printer(0).socketPath().c_str(), F_OK), 0) << "the killed printer's socket file stays";
    openSdk();
    uint8_t serials[ZYLUSB_MAX_PRINTERS * ZYLUSB_SERIAL_SIZE];
    ASSERT_EQ(zylusb_listupPrinterSN(serials), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(serials), ZYLUSB_SERIAL_SIZE), uniqueSerial('B'));
    uint16_t code = 0xFFFF;
    EXPECT_EQ(zylusb_status(&code), 1) << code;
}

INSTANTIATE_TEST_SUITE_P(Ways, GonePrinter, ::testing::Values(Going::Killed, Going::Unplugged),
                         [](const auto &p) { return std::string(goingName(p.param)); });

}  // namespace
}  // namespace ctltest
