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

// Opens the SDK and selects the printer with that serial number (by its
// label, "ZYL-R7310 <serial>"); false on failure.
bool openAndSelect(const std::string &serial)
{
    uint16_t code = 0xFFFF;
    if (!zylusb_open(&code)) return false;
    std::vector<uint8_t> labels(128 * 23);
    const uint16_t n = zylusb_listupPrinterLbl(labels.data());
    const std::string wanted = "ZYL-R7310 " + serial;
    for (uint16_t k = 0; k < n; ++k) {
        const char *label = reinterpret_cast<const char *>(labels.data() + 23 * k);
        if (std::string(label, strnlen(label, 23)) == wanted)
            return zylusb_selectPrinterLbl(labels.data() + 23 * k, &code) == 1 && code == 0;
    }
    return false;
}

uint16_t status()
{
    uint16_t code = 0xFFFF;
    zylusb_status(&code);
    return code;
}

long elapsedMs(std::chrono::steady_clock::time_point since)
{
    return long(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - since).count());
}

TEST_F(BrokerTest, UnplugMidPageFailsTheWriteAndAReplugComesBackWithoutARestart)
{
    EmulatedUsbPrinter &first = addPrinter();
    EmulatedPrinterOptions o;
    o.port = 2;
    EmulatedUsbPrinter &second = addPrinter(o);
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(first.serial()), true)) << brokerLog();
    ASSERT_TRUE(waitForSocket(socketPath(second.serial()), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect(first.serial()));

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
    ASSERT_TRUE(waitForSocket(socketPath(first.serial()), false)) << brokerLog();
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
    // zylusb_endpage after the watch saw the printer go: EndpageAfterTheDeviceWatchSawThePrinterGo.
    zylusb_close();
    EXPECT_TRUE(first.pages().empty());
    EXPECT_TRUE(m_broker->running());

    // The other printer carries on.
    ASSERT_TRUE(openAndSelect(second.serial()));
    EXPECT_EQ(status(), 0);
    zylusb_close();
    EXPECT_GE(second.stat("Get_Status_Command"), 1);

    // Back in: a new socket, and the printer answers again.
    first.plug();
    ASSERT_TRUE(waitForSocket(socketPath(first.serial()), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect(first.serial()));
    EXPECT_EQ(status(), 0);
    zylusb_close();
    EXPECT_TRUE(first.claimed());
}

// Found with these tests, a fault of the SDK: the device watch, noticing a
// printer gone during a page, closed the printer's named mutex while the open
// page still held it, and zylusb_endpage then released the freed mutex
// (heap-use-after-free under the address sanitizer). The page now keeps the
// handle and closes it when it ends.
TEST_F(BrokerTest, EndpageAfterTheDeviceWatchSawThePrinterGo)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect(printer.serial()));
    uint16_t code = 0xFFFF;
    ASSERT_TRUE(selectFirstPaper());
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, 1844, 1240, &code), 1) << code;
    uint16_t pageId = 0;
    ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    printer.unplug();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), false)) << brokerLog();
    std::this_thread::sleep_for(seconds(2));  // the device watch runs
    // The page is incomplete and its printer gone: the end fails with 2600,
    // and nothing is released through a closed handle.
    EXPECT_EQ(zylusb_endpage(&code), 0);
    EXPECT_EQ(code, 2600);
    zylusb_close();
}

TEST_F(BrokerTest, AStalledEndpointIsClearedAndTriedOnceMore)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect(printer.serial()));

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
        ASSERT_TRUE(openAndSelect(printer.serial())) << c.name;
        EXPECT_EQ(status(), 0) << c.name;
    }
    zylusb_close();
    EXPECT_TRUE(m_broker->running());
}

TEST_F(BrokerTest, APrinterThatAnswersNothingFailsTheCallAndTheBrokerCarriesOn)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker(1000);
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();
    ASSERT_TRUE(openAndSelect(printer.serial()));

    printer.setSilent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(status(), 0);
    // The broker gives the OUT transfer 1 s and then closes the connection.
    EXPECT_LT(elapsedMs(start), 10000);
    zylusb_close();
    EXPECT_TRUE(m_broker->running());

    printer.setSilent(false);
    ASSERT_TRUE(openAndSelect(printer.serial()));
    // The command held while silent may still answer first: one extra status.
    status();
    EXPECT_EQ(status(), 0) << brokerLog();
    zylusb_close();
}

TEST_F(BrokerTest, AnswersOfTheWrongSizeNeverUpsetTheBroker)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();
    // An IN transfer nobody waits for is dropped (the verbose log says so),
    // and the printer is served afterwards. (Data the printer sends unasked
    // just before a command would go to that command's connection: the bus
    // cannot tell it apart, so this waits until the broker has dropped it.)
    printer.setInjectedIn({1, 2, 3});
    ASSERT_TRUE(waitFor(
        [&] { return brokerLog().find("IN transfer of 3 bytes with nobody waiting; dropped") != std::string::npos; },
        seconds(5)))
        << brokerLog();
    ASSERT_TRUE(openAndSelect(printer.serial()));
    EXPECT_EQ(status(), 0) << brokerLog();
    zylusb_close();

    const char *const faults[] = {"empty", "short", "oversize 600", "oversize 2000", "hang"};
    for (const char *fault : faults) {
        ASSERT_TRUE(openAndSelect(printer.serial())) << fault;
        ASSERT_EQ(printer.control(fault).rfind("ok", 0), 0u) << fault;
        const auto start = std::chrono::steady_clock::now();
        status();                                     // whatever it reports, it reports within the time-out
        EXPECT_LT(elapsedMs(start), 10000) << fault;  // the test library waits 3 s
        zylusb_close();
        ASSERT_TRUE(m_broker->running()) << fault << "\n" << brokerLog();
    }
    // And after all of them the printer is served as before.
    ASSERT_TRUE(openAndSelect(printer.serial()));
    EXPECT_EQ(status(), 0) << brokerLog();
    zylusb_close();
}

}  // namespace
}  // namespace usbtest
