// Four threads and two more processes polling the status of two printers,
// cancelling their jobs and writing tone curves at the same time, for
// ZYL_SOAK_SECONDS (default 3): every call returns a defined code, nothing
// deadlocks, each printer ends with one writer's whole curve, and the printers
// see no command of one connection interleaved with another's exchange or
// data phase (the tone-curve writes open data phases, so that can happen).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "child_process.h"
#include "control_fixture.h"

namespace ctltest {
namespace {

double soakSeconds()
{
    const char *env = std::getenv("ZYL_SOAK_SECONDS");
    const double s = env != nullptr ? std::atof(env) : 0;
    return s > 0 ? s : 3.0;
}

bool defined(uint16_t code)
{
    return code == 0 || code == 1500 || code == 2100;
}

// Every writer writes a curve of its own: all 1536 bytes are its tag (threads
// 0x10 + thread, worker processes 0x40 + printer, as the worker does).
constexpr size_t kCurveSize = 1536;
uint8_t threadTag(int t)
{
    return static_cast<uint8_t>(0x10 + t);
}
uint8_t workerTag(int printer)
{
    return static_cast<uint8_t>(0x40 + printer);
}

class Soak : public Printers {
protected:
    void SetUp() override { startPrinters({{'S', "SOAK-1"}, {'T', "SOAK-2"}}); }
};

TEST_F(Soak, ThreadsAndProcessesShareTwoPrinters)
{
    const double seconds = soakSeconds();
    ASSERT_EQ(zylusb_MakeThread(8), 1);
    openSdk();

    std::vector<std::unique_ptr<zylemu::ChildProcess>> workers;
    for (int p = 0; p < 2; ++p) {
        workers.push_back(std::make_unique<zylemu::ChildProcess>());
        ASSERT_TRUE(workers.back()->start(CONTROL_SOAK_WORKER, {std::to_string(seconds), std::to_string(p)},
                                          m_logDir + "/worker-" + std::to_string(p) + ".out"));
    }

    std::atomic<long> calls{0};
    std::atomic<long> stray{0};
    std::atomic<int> strayCode{0};
    std::atomic<int> finished{0};
    std::atomic<long> curvesWritten{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            uint16_t code = 0;
            if (!zylusb_open(&code)) {
                stray++;
                strayCode = code;
                finished++;
                return;
            }
            const uint32_t id = static_cast<uint32_t>(t % 2);
            if (zylusb_selectPrinter(id, &code) != id) stray++;
            const std::vector<uint8_t> curve(kCurveSize, threadTag(t));
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end) {
                code = 0xFFFF;
                zylusb_status(&code);
                if (!defined(code)) stray++, strayCode = code;
                code = 0xFFFF;
                zylusb_cancelCopies(0xFFFF, &code);
                if (!defined(code)) stray++, strayCode = code;
                code = 0xFFFF;
                if (zylusb_setPrinterToneCurve(1, curve.data(), &code) == 1) curvesWritten++;
                if (!defined(code)) stray++, strayCode = code;
                calls += 3;
            }
            zylusb_close();
            finished++;
        });
    }
    // A deadlock shows as threads that do not finish well after the end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 60);
    while (finished.load() < 4 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(finished.load(), 4) << "threads still blocked 60 s after their end";
    for (std::thread &th : threads) th.join();

    for (auto &worker : workers) {
        const auto status = worker->wait(60000);
        ASSERT_TRUE(status.has_value()) << "a worker process is still running";
        int exitCode = -1;
        EXPECT_TRUE(zylemu::ChildProcess::exitedNormally(*status, &exitCode));
        EXPECT_EQ(exitCode, 0) << "a worker process saw an undefined code";
    }

    EXPECT_EQ(stray.load(), 0) << "last stray code " << strayCode.load();
    EXPECT_GT(calls.load(), 0);
    EXPECT_GT(curvesWritten.load(), 0) << "no data phase was exercised";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(printer(i).stat("interleaved"), 0) << "printer " << i;
        EXPECT_EQ(printer(i).stat("dropped"), 0) << "printer " << i;
        EXPECT_EQ(printer(i).stat("protocol_errors"), 0) << "printer " << i;
        EXPECT_GT(printer(i).stat("Get_Status_Command"), 0) << "printer " << i;
        EXPECT_GT(printer(i).stat("Update_Command"), 0) << "printer " << i;
    }
    // The curve each printer ended with is one writer's, whole.
    for (uint32_t i = 0; i < 2; ++i) {
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_selectPrinter(i, &code), i) << code;
        std::vector<uint8_t> curve(kCurveSize, 0);
        uint8_t custom = 0;
        ASSERT_EQ(zylusb_getPrinterToneCurve(1, curve.data(), &custom, &code), 1) << code;
        EXPECT_EQ(custom, 1) << "printer " << i;
        const std::vector<uint8_t> tags = {threadTag(int(i)), threadTag(int(i) + 2), workerTag(int(i))};
        EXPECT_NE(std::find(tags.begin(), tags.end(), curve[0]), tags.end())
            << "printer " << i << " curve starts with " << int(curve[0]);
        EXPECT_EQ(std::count(curve.begin(), curve.end(), curve[0]), long(kCurveSize)) << "printer " << i;
    }
}

}  // namespace
}  // namespace ctltest
