// Pages through the broker onto the emulated USB printer: every byte of a
// page written with zylusb_write reaches the printer model, in transfers
// that end with a zero-length packet where the bus needs one; a page printed
// by the print_photo example is byte-identical to the same page printed on a
// virtual printer.

#include "broker_fixture.h"
#include "sha256.h"
#include "virtual_printer.h"

namespace usbtest {
namespace {

constexpr uint16_t kWidth = 1844, kHeight = 1240;

std::vector<uint8_t> testPage()
{
    std::vector<uint8_t> page(size_t(kWidth) * 3 * kHeight);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t((i * 7 + i / 5531) & 0xFF);
    return page;
}

class PageTest : public BrokerTest {
protected:
    void SetUp() override
    {
        BrokerTest::SetUp();
        m_printer = &addPrinter();
        startBroker();
        ASSERT_TRUE(waitForSocket(socketPath(m_printer->serial()), true)) << brokerLog();
    }
    EmulatedUsbPrinter *m_printer = nullptr;
};

TEST_F(PageTest, AWholePageThroughZylusbWriteArrivesByteForByte)
{
    uint16_t code = 0xFFFF;
    ASSERT_TRUE(zylusb_open(&code)) << code;
    uint8_t ids[128];
    ASSERT_EQ(zylusb_listupPrinter(ids), 1);
    ASSERT_EQ(zylusb_selectPrinter(ids[0], &code), ids[0]) << code;
    const std::vector<uint8_t> page = testPage();
    ASSERT_TRUE(selectFirstPaper());
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, kWidth, kHeight, &code), 1) << code;
    ASSERT_EQ(zylusb_copies(1, &code), 1) << code;
    uint16_t pageId = 0;
    ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    const uint32_t perCall = 37 * kWidth * 3;  // not a multiple of the SDK's pieces
    for (size_t at = 0; at < page.size(); at += perCall) {
        uint32_t size = uint32_t(std::min<size_t>(perCall, page.size() - at));
        ASSERT_EQ(zylusb_write(page.data() + at, &size, &code), 1) << code;
    }
    ASSERT_EQ(zylusb_endpage(&code), 1) << code;
    zylusb_close();

    const auto pages = m_printer->waitForPages(1, std::chrono::seconds(30));
    ASSERT_EQ(pages.size(), 1u) << brokerLog();
    EXPECT_EQ(pages[0].json.at("sha256"), zylemu::Sha256::hex(page.data(), page.size()));
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(zyltest::readPngRgb(pages[0].pngPath, rgb, w, h));
    EXPECT_TRUE(rgb == page);
    // The page went out in pieces that fill whole 512-byte packets: each
    // one is closed by a zero-length packet, or the printer would wait for more.
    EXPECT_GT(m_printer->zeroPacketTransfers(), 0u);
    EXPECT_EQ(m_printer->stat("protocol_errors"), 0);
    EXPECT_EQ(m_printer->stat("dropped"), 0);
}

struct PhotoRun {
    int exitCode = -1;
    std::string output;
};

PhotoRun printPhoto(const std::string &deviceDir, const std::string &log)
{
    ::setenv("QORUSB_DEVICE_DIR", deviceDir.c_str(), 1);
    zylemu::ChildProcess child;
    PhotoRun r;
    if (!child.start(PRINT_PHOTO_BINARY, {SAMPLE_CHART}, log)) return r;
    auto status = child.wait(120000);
    if (status) zylemu::ChildProcess::exitedNormally(*status, &r.exitCode);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    r.output = text.str();
    return r;
}

TEST_F(PageTest, PrintPhotoGivesTheSamePageAsOnTheVirtualPrinter)
{
    zyltest::VirtualPrinter reference;
    const PhotoRun onVirtual = printPhoto(reference.deviceDir(), m_root + "/virtual.log");
    ASSERT_EQ(onVirtual.exitCode, 0) << onVirtual.output;
    const auto expected = reference.waitForPages(1, std::chrono::seconds(30));
    ASSERT_EQ(expected.size(), 1u);

    const PhotoRun onUsb = printPhoto(m_deviceDir, m_root + "/usb.log");
    ASSERT_EQ(onUsb.exitCode, 0) << onUsb.output << brokerLog();
    const auto pages = m_printer->waitForPages(1, std::chrono::seconds(30));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].json.at("sha256"), expected[0].json.at("sha256"));
    EXPECT_EQ(pages[0].json.at("bytes"), expected[0].json.at("bytes"));
    EXPECT_EQ(pages[0].json.at("width"), expected[0].json.at("width"));
    EXPECT_EQ(pages[0].json.at("height"), expected[0].json.at("height"));
}

}  // namespace
}  // namespace usbtest
