// The maintenance library on a printer on USB: the serial-number listing
// gives the printer's serial, and a firmware program downloaded through the
// broker reaches the printer whole (its record takes the program's trailer).

#include <cstring>

#include "broker_fixture.h"

namespace usbtest {
namespace {

// A firmware record as a program file carries it: "ZYLFWINF", the 38-byte
// record (name 8, type 16, date 10, major, minor, 2 zero bytes), padding to 64.
std::vector<uint8_t> trailer()
{
    std::vector<uint8_t> t(64, 0);
    const char name[] = "USBMAIN", type[] = "MAIN PROGRAM", date[] = "2026/12/12";
    std::memcpy(t.data(), "ZYLFWINF", 8);
    std::memcpy(t.data() + 8, name, sizeof name - 1);
    std::memcpy(t.data() + 16, type, sizeof type - 1);
    std::memcpy(t.data() + 32, date, sizeof date - 1);
    t[42] = 4;
    t[43] = 2;
    return t;
}

TEST_F(BrokerTest, FirmwareDownloadThroughTheMaintenanceLibrary)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();

    uint16_t code = 0xFFFF;
    ASSERT_TRUE(zylusb_open(&code)) << code;
    std::vector<uint8_t> serials(128 * 8);
    ASSERT_EQ(zylusb_listupPrinterSN(serials.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(serials.data()), 8), printer.serial());
    uint32_t low = 0, high = 0;
    std::memcpy(&low, serials.data(), 4);
    std::memcpy(&high, serials.data() + 4, 4);
    ASSERT_TRUE(zylusb_selectPrinterSN(low, high, &code));
    ASSERT_EQ(code, 0);

    // 20000 bytes: several 4096-byte pieces, the last one short.
    std::vector<uint8_t> program(20000);
    for (size_t i = 0; i < program.size(); ++i) program[i] = uint8_t(i * 13);
    const std::vector<uint8_t> t = trailer();
    std::copy(t.begin(), t.end(), program.end() - 64);
    ASSERT_EQ(zylusb_startDlMode(1, 0, uint32_t(program.size()), &code), 1) << code;
    uint32_t size = uint32_t(program.size());
    EXPECT_EQ(zylusb_SendRawData(program.data(), &size, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(size, program.size());
    zylusb_close();

    EXPECT_TRUE(waitFor([&] { return printer.stat("downloads") == 1; }, std::chrono::seconds(5))) << brokerLog();
    EXPECT_EQ(printer.firmwareRecord(2), std::vector<uint8_t>(t.begin() + 8, t.begin() + 46));
    EXPECT_EQ(printer.stat("protocol_errors"), 0);
}

}  // namespace
}  // namespace usbtest
