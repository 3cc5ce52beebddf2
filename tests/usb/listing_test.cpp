// The SDK reaches a printer on (emulated) USB through the broker exactly as
// it reaches a virtual printer: listing with serial number and label,
// status; and the socket name a USB serial string gives.

#include <cstring>

#include "broker_fixture.h"
#include "device_name.h"
#include "zylusb_devices.h"

namespace usbtest {
namespace {

TEST_F(BrokerTest, ListsThePrinterWithSerialAndLabelAndReadsItsStatus)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();
    EXPECT_TRUE(printer.claimed());
    EXPECT_FALSE(printer.kernelDriverBound()) << "usblp still holds the interface";

    uint16_t code = 0xFFFF;
    ASSERT_TRUE(zylusb_open(&code)) << code;
    uint8_t ids[128];
    EXPECT_EQ(zylusb_listupPrinter(ids), 1);
    std::vector<uint8_t> labels(128 * 23);
    ASSERT_EQ(zylusb_listupPrinterLbl(labels.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(labels.data())), "ZYL-R7310 " + printer.serial());
    EXPECT_EQ(zylusb_selectPrinter(ids[0], &code), ids[0]) << code;
    code = 0xFFFF;
    EXPECT_EQ(zylusb_status(&code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_GE(printer.stat("Get_Status_Command"), 1);
    zylusb_close();
}

TEST_F(BrokerTest, StoppingReleasesThePrinterAndGivesTheKernelDriverBack)
{
    EmulatedUsbPrinter &printer = addPrinter();
    startBroker();
    ASSERT_TRUE(waitForSocket(socketPath(printer.serial()), true)) << brokerLog();
    ASSERT_FALSE(printer.kernelDriverBound());
    auto status = m_broker->terminate(10000);
    int code = -1;
    ASSERT_TRUE(status && zylemu::ChildProcess::exitedNormally(*status, &code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath(printer.serial())));
    EXPECT_FALSE(printer.claimed());
    EXPECT_TRUE(printer.kernelDriverBound()) << brokerLog();
    // Every log line about the printer names its serial number.
    std::istringstream log(brokerLog());
    std::string line;
    int printerLines = 0;
    while (std::getline(log, line))
        if (line.rfind("zyl-usb-broker[", 0) == 0) {
            ++printerLines;
            EXPECT_EQ(line.rfind("zyl-usb-broker[" + printer.serial() + "]: ", 0), 0u) << line;
        }
    EXPECT_GE(printerLines, 3);
}

TEST(SocketName, FollowsTheSerialRuleOfTheDeviceAccessLibrary)
{
    struct Case {
        const char *usbSerial;
        uint8_t bus, address;
        const char *serial;
    } const cases[] = {
        {"ZU000001", 1, 2, "ZU000001"}, {"ZU00000123456", 1, 2, "ZU000001"},  // the first 8 characters
        {"AB-12", 1, 2, "AB120000"},                                          // others dropped, '0'-padded to 8
        {"  ", 3, 17, "B003D017"},                                            // nothing left: named by bus position
        {"", 1, 2, "B001D002"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zylbroker::socketSerial(c.usbSerial, c.bus, c.address), c.serial) << c.usbSerial;
    EXPECT_EQ(zylbroker::socketName(0x7d3a, 0x0b57, "ZU000001"), "7d3a-0b57-ZU000001.sock");
}

TEST(AcceptedPrinters, AreTheRowsOfTheSharedTableAndTheUdevRule)
{
    // The udev rule generated at configure time lists exactly the pairs the
    // broker accepts.
    std::ifstream in(ZYL_UDEV_RULE);
    ASSERT_TRUE(in) << ZYL_UDEV_RULE;
    std::string line;
    int pairs = 0;
    while (std::getline(in, line)) {
        unsigned vid = 0, pid = 0;
        if (std::sscanf(line.c_str(), "ATTR{idVendor}==\"%4x\", ATTR{idProduct}==\"%4x\"", &vid, &pid) == 2) {
            ++pairs;
            EXPECT_TRUE(zylbroker::acceptedPrinter(uint16_t(vid), uint16_t(pid))) << line;
        }
    }
#define ZYL_COUNT_ROW(vid, pid, mainte) +1
    EXPECT_EQ(pairs, 0 ZYLUSB_PRINTERS(ZYL_COUNT_ROW));
#undef ZYL_COUNT_ROW
    EXPECT_TRUE(zylbroker::acceptedPrinter(0x7d3a, 0x0b52));
    EXPECT_TRUE(zylbroker::acceptedPrinter(0x7d3a, 0x0b57));
    EXPECT_FALSE(zylbroker::acceptedPrinter(0x7d3a, 0x0b53));
}

}  // namespace
}  // namespace usbtest
