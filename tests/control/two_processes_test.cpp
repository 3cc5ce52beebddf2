// Two processes on one printer: while another process holds the printer's
// mutex every operation fails with 1500 after its 500 ms wait; a holder
// killed while holding it does not block the next user.

#include <chrono>
#include <fstream>
#include <thread>

#include "bounded_call.h"
#include "child_process.h"
#include "control_fixture.h"

namespace ctltest {
namespace {

class SharedPrinter : public Printers {
protected:
    void SetUp() override
    {
        startPrinters({{'M', "SHARED"}});
        openSdk();
    }

    void startHolder()
    {
        m_holderOutput = m_logDir + "/holder-" + std::to_string(++m_holders) + ".out";
        ASSERT_TRUE(m_holder.start(CONTROL_MUTEX_HOLDER,
                                   {printerMutexName(printer(0).serial(), printer(0).deviceDir())}, m_holderOutput));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(m_holderOutput);
            std::string line;
            if (std::getline(in, line) && line == "held") return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the holder did not take the mutex";
    }

    zylemu::ChildProcess m_holder;
    std::string m_holderOutput;
    int m_holders = 0;
};

TEST_F(SharedPrinter, HeldElsewhereGives1500AfterTheWaitAndAKilledHolderDoesNotBlock)
{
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
    m_holder.kill();
    code = 0xFFFF;
    EXPECT_EQ(zylusb_status(&code), 0);
    EXPECT_EQ(code, 1500);
    EXPECT_EQ(zylusb_status(&code), 1);
    EXPECT_EQ(code, 0);

    // And another process can take it again: nothing of ours is left held.
    startHolder();
    EXPECT_EQ(zylusb_status(&code), 0);
    EXPECT_EQ(code, 1500);
    m_holder.kill();
}

// Two setups on one host whose printers share a serial number: each device
// directory gives its printers mutexes of their own, so a process stuck on
// one setup's printer does not block the other setup's listing.
TEST(SeparateSetups, EqualSerialsInTwoDirectoriesDoNotShareAMutex)
{
    const std::string serial = uniqueSerial('Q');
    zyltest::VirtualPrinterOptions options;
    options.serial = serial;
    zyltest::VirtualPrinter first(options), second(options);
    ASSERT_NE(first.deviceDir(), second.deviceDir());

    // A process holds the first setup's printer mutex for good.
    const std::string holderOutput = first.deviceDir() + "/../holder.out";
    zylemu::ChildProcess holder;
    ASSERT_TRUE(holder.start(CONTROL_MUTEX_HOLDER, {printerMutexName(serial, first.deviceDir())}, holderOutput));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string line;
    while (std::chrono::steady_clock::now() < deadline && line != "held") {
        std::ifstream in(holderOutput);
        std::getline(in, line);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(line, "held");

    // The second setup lists and talks to its own printer at once.
    ::setenv("QORUSB_DEVICE_DIR", second.deviceDir().c_str(), 1);
    uint16_t openCode = 0xFFFF, statusCode = 0xFFFF;
    int opened = 0, status = 0;
    uint8_t ids[128];
    uint16_t listed = 0;
    EXPECT_TRUE(zyltest::returnsWithin(
        std::chrono::seconds(10),
        [&] {
            opened = zylusb_open(&openCode);
            listed = zylusb_listupPrinter(ids);
            status = zylusb_status(&statusCode);
        },
        [&] { holder.kill(); }))
        << "the other setup's held mutex blocked this listing";
    EXPECT_EQ(opened, 1) << openCode;
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(status, 1) << statusCode;
    if (opened) zylusb_close();
    holder.kill();
}

}  // namespace
}  // namespace ctltest
