// Four threads and two more processes polling the status of two printers and
// cancelling their jobs at the same time, for ZYL_SOAK_SECONDS (default 3):
// every call returns a defined code, nothing deadlocks, and the printers see
// no command of one connection interleaved with another's exchange.

#include <atomic>
#include <chrono>
#include <thread>

#include "child_process.h"
#include "control_fixture.h"

namespace ctltest {
namespace {

double soakSeconds() {
    const char *env = std::getenv("ZYL_SOAK_SECONDS");
    const double s = env != nullptr ? std::atof(env) : 0;
    return s > 0 ? s : 3.0;
}

bool defined(uint16_t code) { return code == 0 || code == 1500 || code == 2100; }

class Soak : public Printers {
protected:
    void SetUp() override { startPrinters({{'S', "SOAK-1"}, {'T', "SOAK-2"}}); }
};

TEST_F(Soak, ThreadsAndProcessesShareTwoPrinters) {
    const double seconds = soakSeconds();
    ASSERT_EQ(zylusb_MakeThread(8), 1);
    openSdk();

    std::vector<std::unique_ptr<zylemu::ChildProcess>> workers;
    for (int p = 0; p < 2; ++p) {
        workers.push_back(std::make_unique<zylemu::ChildProcess>());
        ASSERT_TRUE(workers.back()->start(CONTROL_SOAK_WORKER, {std::to_string(seconds), std::to_string(p)},
                                          logDir + "/worker-" + std::to_string(p) + ".out"));
    }

    std::atomic<long> calls{0};
    std::atomic<long> stray{0};
    std::atomic<int> strayCode{0};
    std::atomic<int> finished{0};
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
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end) {
                code = 0xFFFF;
                zylusb_status(&code);
                if (!defined(code)) stray++, strayCode = code;
                code = 0xFFFF;
                zylusb_cancelCopies(0xFFFF, &code);
                if (!defined(code)) stray++, strayCode = code;
                calls += 2;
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
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(printer(i).stat("interleaved"), 0) << "printer " << i;
        EXPECT_GT(printer(i).stat("Get_Status_Command"), 0) << "printer " << i;
    }
}

}  // namespace
}  // namespace ctltest
