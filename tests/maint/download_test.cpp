// Firmware download framing and the MOT export through libR7310Mainte.so,
// against a virtual printer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "maint_printer.h"
#include "mot_test_files.h"
#include "zylusb.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes the heap holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using zyltest::MaintPrinter;
using Bytes = std::vector<uint8_t>;

// One printer for the whole process.
class PrinterEnvironment : public ::testing::Environment {
public:
    void SetUp() override { MaintPrinter::start(); }
    void TearDown() override { MaintPrinter::stop(); }
};
[[maybe_unused]] ::testing::Environment *const kPrinter = ::testing::AddGlobalTestEnvironment(new PrinterEnvironment);

class Download : public zyltest::DownloadSession {};

// A payload of n bytes that ends (or, for the USB controller, starts) with
// a firmware trailer.
Bytes firmware(uint32_t n, const Bytes &trailer, bool trailerFirst)
{
    Bytes data(n);
    for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    std::copy(trailer.begin(), trailer.end(), trailerFirst ? data.begin() : data.end() - 64);
    return data;
}

TEST_F(Download, UnknownKindsAreRefusedWithoutTraffic)
{
    const long before = MaintPrinter::get().stat("commands");
    for (uint32_t kind : {5u, 7u, 255u}) {
        SCOPED_TRACE(kind);
        uint16_t code = 0;
        EXPECT_EQ(zylusb_startDlMode(kind, 0, 100, &code), 0);
        EXPECT_EQ(code, 1006);
    }
    EXPECT_EQ(MaintPrinter::get().stat("commands"), before);
}

// Kind 6 announces only the low 16 bits of the length: 0x12345 becomes
// 0x2345, and exactly that many bytes complete the printer's data phase. The
// pieces are logged as sent commands.
TEST_F(Download, UsbKindSendsLow16BitsAndLogsItsPieces)
{
    const Bytes trailer = zyltest::firmwareTrailer("USBTEST", "USB CONTROLLER", "2026/01/02", 0x12, 0x34);
    const Bytes data = firmware(0x2345, trailer, true);
    const long downloads = MaintPrinter::get().stat("downloads");
    MaintPrinter::clearLog();

    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_startDlMode(6, 0x14000, 0x12345, &code), 1);
    EXPECT_EQ(code, 0);
    uint32_t size = static_cast<uint32_t>(data.size());
    ASSERT_EQ(zylusb_continue(data.data(), &size, &code), 1);
    EXPECT_EQ(size, 0x2345u);
    EXPECT_EQ(code, 0);
    uint16_t endCode = 0xFFFF;
    EXPECT_EQ(zylusb_endDlMode(&endCode), 1);
    EXPECT_EQ(endCode, 0);

    // The start packet carries sub-command 1, offset 0x4000, length 0x2345.
    const std::string log = MaintPrinter::logText();
    EXPECT_NE(log.find("01 80 05 00 01 00 40 45 23 \n"), std::string::npos) << log.substr(0, 2000);
    // Three pieces of 4096, 4096 and 837 bytes follow as sent commands.
    std::vector<size_t> pieces;
    for (size_t at = log.find("Send Command > "); at != std::string::npos; at = log.find("Send Command > ", at + 1)) {
        const size_t lineEnd = log.find('\n', at);
        const size_t dumpEnd = log.find('\n', lineEnd + 1);
        pieces.push_back((dumpEnd - lineEnd - 1) / 3);
    }
    EXPECT_EQ(pieces, (std::vector<size_t>{9, 4096, 4096, 837}));

    EXPECT_EQ(MaintPrinter::get().stat("downloads"), downloads + 1);
    EXPECT_EQ(MaintPrinter::firmwareRecordOnceEqual(6, zyltest::recordOf(trailer)), zyltest::recordOf(trailer));
}

// zylusb_continue goes on where the previous call stopped: 10000 bytes, then
// 4096 more, land as one 14096-byte program whose trailer is its last 64.
TEST_F(Download, ContinueResumesAfterTheBytesSent)
{
    const Bytes trailer = zyltest::firmwareTrailer("MAINTEST", "MAIN PROGRAM", "2026/02/03", 0x05, 0x06);
    const Bytes data = firmware(14096, trailer, false);
    const long downloads = MaintPrinter::get().stat("downloads");

    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_startDlMode(1, 0, 14096, &code), 1);
    uint32_t size = 10000;
    ASSERT_EQ(zylusb_continue(data.data(), &size, &code), 1);
    EXPECT_EQ(size, 10000u);
    size = 4096;
    ASSERT_EQ(zylusb_continue(data.data(), &size, &code), 1);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(code, 0);

    EXPECT_EQ(MaintPrinter::get().stat("downloads"), downloads + 1);
    EXPECT_EQ(MaintPrinter::firmwareRecordOnceEqual(2, zyltest::recordOf(trailer)), zyltest::recordOf(trailer));
}

// A new start begins again at offset 0; a call for 0 bytes sends nothing.
TEST_F(Download, StartResetsTheOffsetAndZeroSendsNothing)
{
    const Bytes trailer = zyltest::firmwareTrailer("TBLTEST", "TABLE DATA", "2026/03/04", 0x07, 0x08);
    const Bytes data = firmware(5000, trailer, false);
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_startDlMode(2, 0, 5000, &code), 1);
    uint32_t size = 0;
    EXPECT_EQ(zylusb_continue(data.data(), &size, &code), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(code, 0);
    size = 5000;
    ASSERT_EQ(zylusb_continue(data.data(), &size, &code), 1);
    EXPECT_EQ(MaintPrinter::firmwareRecordOnceEqual(7, zyltest::recordOf(trailer)), zyltest::recordOf(trailer));

    // Again, after 5000 bytes were counted: the next program starts at 0.
    const Bytes second = firmware(5000, zyltest::firmwareTrailer("TBLTEST2", "TABLE DATA", "2026/03/05", 9, 9), false);
    ASSERT_EQ(zylusb_startDlMode(2, 0, 5000, &code), 1);
    size = 5000;
    ASSERT_EQ(zylusb_continue(second.data(), &size, &code), 1);
    EXPECT_EQ(MaintPrinter::firmwareRecordOnceEqual(7, zyltest::recordOf(Bytes(second.end() - 64, second.end()))),
              zyltest::recordOf(Bytes(second.end() - 64, second.end())));
}

TEST_F(Download, EndSendsNothing)
{
    const long before = MaintPrinter::get().stat("commands");
    uint16_t code = 0xFFFF;
    EXPECT_EQ(zylusb_endDlMode(&code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(MaintPrinter::get().stat("commands"), before);
}

// The printer refuses the start (its acknowledgement is an error reply):
// 3200, whatever the printer said.
TEST_F(Download, RefusedStartReports3200)
{
    ASSERT_EQ(MaintPrinter::get().control("reply 17 6 1").rfind("ok", 0), 0u);
    uint16_t code = 0;
    EXPECT_EQ(zylusb_startDlMode(1, 0, 100, &code), 0);
    EXPECT_EQ(code, 3200);
}

TEST_F(Download, MotFileThroughTheExport)
{
    zyltest::ScratchDir dir;
    const std::string path = dir.write("example.mot", "S107000001020304EE\r\nS10700100A0B0C0DBA\r\nS9030000FC\r\n");
    uint32_t size = 0, sum = 0, start = 9, end = 0;
    uint16_t code = 0xFFFF;
    uint8_t *image = zylusb_newMotFile(path.c_str(), &size, &sum, &start, &end, &code);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(sum, 56u + 12u * 255u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0x13u);
    EXPECT_EQ(Bytes(image + 14, image + 18), (Bytes{0xFF, 0xFF, 10, 11}));
    zylusb_disposMotFile(image);
    zylusb_disposMotFile(nullptr);

    start = end = 77;
    EXPECT_EQ(zylusb_newMotFile(dir.path("missing.mot").c_str(), &size, &sum, &start, &end, &code), nullptr);
    EXPECT_EQ(code, 1005);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(start, 77u);
}

// An object opened the ordinary way (not for download) still reads MOT files.
TEST(DownloadOrdinaryOpen, MotFileWithoutDownloadOpen)
{
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_open(&code), 1) << code;
    zyltest::ScratchDir dir;
    const std::string path = dir.write("one.mot", zyltest::srec(1, 0x40, {9, 8}));
    uint32_t size = 0;
    uint8_t *image = zylusb_newMotFile(path.c_str(), &size, nullptr, nullptr, nullptr, &code);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size, 2u);
    zylusb_disposMotFile(image);
    zylusb_close();
}

// The image is the caller's: a thread without a slot releases it too. The
// sanitizer build's allocator counts the heap, which shows the release.
TEST(DownloadOrdinaryOpen, AnImageIsReleasedFromAThreadWithoutASlot)
{
#if defined(__SANITIZE_ADDRESS__)
    // With more than one slot, a thread without its own has no object.
    ASSERT_EQ(zylusb_MakeThread(2), 1);
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_open(&code), 1) << code;
    zyltest::ScratchDir dir;
    // Two records 1 MiB apart: a 1 MiB image.
    const std::string path =
        dir.write("wide.mot", zyltest::srec(1, 0x0000, {1}) + zyltest::srec(2, 0x0FFFFF, {2}) + "S9030000FC\r\n");
    uint32_t size = 0;
    uint8_t *image = zylusb_newMotFile(path.c_str(), &size, nullptr, nullptr, nullptr, &code);
    ASSERT_NE(image, nullptr) << code;
    ASSERT_EQ(size, 0x100000u);
    const size_t held = __sanitizer_get_current_allocated_bytes();
    std::thread([image] { zylusb_disposMotFile(image); }).join();
    // The heap shrinks by about the image (the thread itself allocates a little).
    const size_t now = __sanitizer_get_current_allocated_bytes();
    EXPECT_TRUE(now < held && held - now > size_t{0xC0000}) << "the image was not released: " << held << " -> " << now;
    zylusb_close();
    EXPECT_EQ(zylusb_ReleaseThread(&code), 1) << code;
#else
    GTEST_SKIP() << "needs the sanitizer build's allocator statistics";
#endif
}

// Run as their own processes (see CMakeLists.txt).
TEST(DownloadNoSlot, ExportsWithoutAnObjectReport1501)
{
    uint16_t code = 0;
    EXPECT_EQ(zylusb_startDlMode(1, 0, 1, &code), 0);
    EXPECT_EQ(code, 1501);
    code = 0;
    uint32_t size = 1;
    uint8_t byte = 0;
    EXPECT_EQ(zylusb_continue(&byte, &size, &code), 0);
    EXPECT_EQ(code, 1501);
    code = 0;
    EXPECT_EQ(zylusb_endDlMode(&code), 0);
    EXPECT_EQ(code, 1501);
    code = 0;
    uint32_t sum = 5;
    EXPECT_EQ(zylusb_newMotFile("x.mot", &size, &sum, nullptr, nullptr, &code), nullptr);
    EXPECT_EQ(code, 1501);
    zylusb_disposMotFile(nullptr);
}

TEST(DownloadUnplugged, NoPrinterSelectedReports2000)
{
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_openDownload(-1, &code), 1) << code;
    ASSERT_EQ(MaintPrinter::get().control("unplug").rfind("ok", 0), 0u);
    // The device watch notices within a few polls and drops the selection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        code = 0;
        zylusb_endDlMode(&code);
    } while (code != 2000 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(code, 2000);
    EXPECT_EQ(zylusb_startDlMode(1, 0, 10, &code), 0);
    EXPECT_EQ(code, 2000);
    uint32_t size = 1;
    uint8_t byte = 0;
    EXPECT_EQ(zylusb_continue(&byte, &size, &code), 0);
    EXPECT_EQ(code, 2000);
    zylusb_close();
}

}  // namespace
