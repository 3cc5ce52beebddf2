// Faults on the USB side: a printer pulled out in the middle of a page, put
// back, a stalled endpoint, a printer that answers nothing, answers of the
// wrong size. The SDK call fails with a code within its time-out, the broker
// keeps serving (the other printers too) and a re-plugged printer comes back
// without a restart.

#include "broker_fixture.h"

namespace usbtest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Opens the SDK and selects the only (or first) printer; false on failure.
bool openAndSelect(size_t expected = 1) {
    uint16_t code = 0xFFFF;
    if (!zylusb_open(&code)) return false;
    uint8_t ids[128];
    if (zylusb_listupPrinter(ids) != expected) return false;
    return zylusb_selectPrinter(ids[0], &code) == ids[0];
}

uint16_t status() {
    uint16_t code = 0xFFFF;
    zylusb_status(&code);
    return code;
}

long elapsedMs(std::chrono::steady_clock::time_point since) {
    return long(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - since).count());
}

TEST_F(BrokerTest, UnplugMidPageFailsTheWriteAndAReplugComesBackWithoutARestart) {
    EmulatedUsbPrinter &first = addPrinter();
    EmulatedPrinterOptions o;
    o.usbSerial = "ZU000002";
    o.port = 2;
    EmulatedUsbPrinter &second = addPrinter(o);
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath("ZU000001"), true)) << brokerLog();
    ASSERT_TRUE(waitForSocket(socketPath("ZU000002"), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect(2));

    uint16_t code = 0xFFFF;
    ASSERT_TRUE(selectFirstPaper());
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, 1844, 1240, &code), 1) << code;
    ASSERT_EQ(zylusb_copies(1, &code), 1) << code;
    uint16_t pageId = 0;
    ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    std::vector<uint8_t> lines(1844 * 3 * 100, 0x55);
    uint32_t size = uint32_t(lines.size());
    ASSERT_EQ(zylusb_write(lines.data(), &size, &code), 1) << code;

    first.unplug();
    ASSERT_TRUE(waitForSocket(socketPath("ZU000001"), false)) << brokerLog();
    // The next write finds the printer gone: it fails with a code, and long
    // before the SDK's 60 s send time-out.
    const auto start = std::chrono::steady_clock::now();
    int ok = 1;
    for (int i = 0; i < 20 && ok; ++i) {
        size = uint32_t(lines.size());
        code = 0;
        ok = zylusb_write(lines.data(), &size, &code);
    }
    EXPECT_EQ(ok, 0);
    EXPECT_NE(code, 0);
    EXPECT_LT(elapsedMs(start), 10000);
    zylusb_endpage(&code);
    zylusb_close();
    EXPECT_TRUE(first.pages().empty());
    EXPECT_TRUE(broker->running());

    // The other printer carries on.
    ASSERT_TRUE(openAndSelect(1));
    EXPECT_EQ(status(), 0);
    zylusb_close();
    EXPECT_GE(second.stat("Get_Status_Command"), 1);

    // Back in: a new socket, and the printer answers again.
    first.plug();
    ASSERT_TRUE(waitForSocket(socketPath("ZU000001"), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect(2));
    EXPECT_EQ(status(), 0);
    zylusb_close();
    EXPECT_TRUE(first.claimed());
}

TEST_F(BrokerTest, AStalledEndpointIsClearedAndTriedOnceMore) {
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath("ZU000001"), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect());

    struct Case {
        const char *name;
        bool out;
        int stalls;
        bool succeeds;
    } const cases[] = {
        {"OUT stalls once", true, 1, true},
        {"IN stalls once", false, 1, true},
        {"OUT stalls again after the clear", true, 2, false},
    };
    for (const Case &c : cases) {
        const uint64_t cleared = printer.haltsCleared();
        printer.stallNext(c.out, c.stalls);
        const uint16_t result = status();
        if (c.succeeds)
            EXPECT_EQ(result, 0) << c.name << "\n" << brokerLog();
        else
            EXPECT_NE(result, 0) << c.name;
        // An IN stall strikes the next IN transfer, which may come after the answer.
        EXPECT_TRUE(waitFor([&] { return printer.haltsCleared() >= cleared + 1; }, seconds(5))) << c.name;
        // Whatever happened, the printer is served afterwards.
        printer.stallNext(c.out, 0);
        zylusb_close();
        ASSERT_TRUE(openAndSelect()) << c.name;
        EXPECT_EQ(status(), 0) << c.name;
    }
    zylusb_close();
    EXPECT_TRUE(broker->running());
}

TEST_F(BrokerTest, APrinterThatAnswersNothingFailsTheCallAndTheBrokerCarriesOn) {
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker(1000);
    ASSERT_TRUE(waitForSocket(socketPath("ZU000001"), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect());

    printer.setSilent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(status(), 0);
    // The broker gives the OUT transfer 1 s and then closes the connection.
    EXPECT_LT(elapsedMs(start), 10000);
    zylusb_close();
    EXPECT_TRUE(broker->running());

    printer.setSilent(false);
    ASSERT_TRUE(openAndSelect());
    // The command held while silent may still answer first: one extra status.
    status();
    EXPECT_EQ(status(), 0) << brokerLog();
    zylusb_close();
}

TEST_F(BrokerTest, AnswersOfTheWrongSizeNeverUpsetTheBroker) {
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath("ZU000001"), true)) << brokerLog();
    const char *const faults[] = {"empty", "short", "oversize 600", "oversize 2000", "hang"};
    for (const char *fault : faults) {
        ASSERT_TRUE(openAndSelect()) << fault;
        ASSERT_EQ(printer.control(fault).rfind("ok", 0), 0u) << fault;
        const auto start = std::chrono::steady_clock::now();
        status();  // whatever it reports, it reports within the time-out
        EXPECT_LT(elapsedMs(start), 10000) << fault;  // the test library waits 3 s
        zylusb_close();
        ASSERT_TRUE(broker->running()) << fault << "\n" << brokerLog();
    }
    // An IN transfer nobody asked for is dropped, and the printer is served.
    printer.setInjectedIn({1, 2, 3});
    ASSERT_TRUE(openAndSelect());
    EXPECT_EQ(status(), 0) << brokerLog();
    zylusb_close();
}

}  // namespace
}  // namespace usbtest
