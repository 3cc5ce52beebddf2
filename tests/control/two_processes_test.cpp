// Two processes on one printer: while another process holds the printer's
// mutex every operation fails with 1500 after its 500 ms wait; a holder
// killed while holding it does not block the next user.

#include <chrono>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "control_fixture.h"

namespace ctltest {
namespace {

class SharedPrinter : public Printers {
protected:
    void SetUp() override {
        startPrinters({{'M', "SHARED"}});
        openSdk();
    }

    void startHolder() {
        holderOutput = logDir + "/holder-" + std::to_string(++holders) + ".out";
        ASSERT_TRUE(holder.start(CONTROL_MUTEX_HOLDER, {printerMutexName(printer(0).serial())}, holderOutput));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(holderOutput);
            std::string line;
            if (std::getline(in, line) && line == "held") return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the holder did not take the mutex";
    }

    zylemu::ChildProcess holder;
    std::string holderOutput;
    int holders = 0;
};

TEST_F(SharedPrinter, HeldElsewhereGives1500AfterTheWaitAndAKilledHolderDoesNotBlock) {
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_status(&code), 1);
    startHolder();

    struct Operation {
        const char *name;
        int (*call)(uint16_t *);
    };
    const Operation operations[] = {
        {"status", [](uint16_t *c) { return zylusb_status(c); }},
        {"blinkLED", [](uint16_t *c) { return zylusb_blinkLED(c); }},
        {"cancelCopies", [](uint16_t *c) { return zylusb_cancelCopies(0xFFFF, c); }},
        {"setPrinterToneCurve", [](uint16_t *c) { return zylusb_setPrinterToneCurve(0, nullptr, c); }},
    };
    const long commandsBefore = printer(0).stat("commands");
    for (const Operation &op : operations) {
        const auto start = std::chrono::steady_clock::now();
        code = 0xFFFF;
        EXPECT_EQ(op.call(&code), 0) << op.name;
        EXPECT_EQ(code, 1500) << op.name;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(waited, 450) << op.name << " gave up before its 500 ms wait";
    }
    EXPECT_EQ(printer(0).stat("commands"), commandsBefore) << "nothing reached the printer";

    // The holder dies without releasing: the first wait finds the mutex
    // abandoned (1500, and the mutex is not kept); the next user gets it.
    holder.kill();
    code = 0xFFFF;
    EXPECT_EQ(zylusb_status(&code), 0);
    EXPECT_EQ(code, 1500);
    EXPECT_EQ(zylusb_status(&code), 1);
    EXPECT_EQ(code, 0);

    // And another process can take it again: nothing of ours is left held.
    startHolder();
    EXPECT_EQ(zylusb_status(&code), 0);
    EXPECT_EQ(code, 1500);
    holder.kill();
}

}  // namespace
}  // namespace ctltest
