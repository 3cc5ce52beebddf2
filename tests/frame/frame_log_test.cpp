// The Start and End lines the call frame writes for an export, taken from its
// row of the export table, with the export's arguments filled in.

#include <functional>
#include <vector>

#include "fixture.h"

using namespace ztest;

namespace {

// One table row: a test name, a call on the loaded library, and the log lines that call must add.
// The first new line is compared whole, but only the beginning of the last one, so values after
// the prefix (such as the result of Copies or Write) are left unchecked.
struct FrameLines {
    const char *name;
    // The arguments are chosen so their effect shows in the log, e.g. MakeThread(0x10001) must log
    // maxCount = 1.
    std::function<void(Sdk &)> call;
    std::string start;      // the first line the call writes ("" : none at all)
    std::string endPrefix;  // the start of the last line it writes
};

// Combines the library fixture with the table rows below; each row runs as its own test, named by
// the row.
class FrameLog : public SdkTest, public ::testing::WithParamInterface<FrameLines> {};

TEST_P(FrameLog, StartAndEndLinesFollowTheExportTable)
{
    // Loads the maintenance build, since the table calls maintenance exports such as
    // zylusb_resetPrinter2 and zylusb_getEeprom.
    load("full", "libR7310Mainte.so");
    addPrinter("LOGGED");
    uint16_t code = 0;
    // The open must succeed first so the later call works on this thread's object; its lines go to
    // the log file named by this thread's id and the process id.
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    const std::string file = logFileOf(m_logDir, threadId());
    // Counts the lines already in the file, the open's own included, so only the lines added by
    // the call under test are compared.
    const size_t before = logLinesWithoutTime(file).size();

    GetParam().call(*m_sdk);

    const auto all = logLinesWithoutTime(file);
    // The cast gives the iterator arithmetic a signed offset; lines holds exactly the new lines,
    // in order.
    const std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
    // An empty start means the call must write no frame lines at all: no new line may name any
    // zylusb_ export, not even the export itself.
    if (GetParam().start.empty()) {
        for (const auto &l : lines) EXPECT_EQ(l.find("zylusb_"), std::string::npos) << l;
        return;
    }
    // Needs a Start and an End line; ASSERT stops the test before front() and back() could run on
    // too few lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), GetParam().start);
    // rfind with position 0 returns 0 only when the line begins with the prefix.
    EXPECT_EQ(lines.back().rfind(GetParam().endPrefix, 0), 0u) << lines.back();
}

// Only the low bits of the packed arguments reach the log: 0x10001 logs tagNumber = 1, 0x10002
// logs copies = 2, 0x101 logs type = 1 and 0x105 logs index = 5. zylusb_resetPrinter2 logs under
// the name zylusb_resetPrinter.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameLog,
    ::testing::Values(FrameLines{"MakeThread", [](Sdk &s) { s.zylusb_MakeThread(0x10001); },
                                 "< Start...zylusb_MakeThread maxCount = 1 > ] ", "< End...zylusb_MakeThread > ] "},
                      FrameLines{"SelectPrinter",
                                 [](Sdk &s) {
                                     // The code is left unset on purpose; the export writes it,
                                     // and the test compares only the log.
                                     uint16_t c;
                                     s.zylusb_selectPrinter(0x100, &c);
                                 },
                                 "< Start...zylusb_selectPrinter > result = 1501 ] ",
                                 "< End...zylusb_selectPrinter bSelect = 0 printerId = 0 > ] "},
                      FrameLines{"SelectPrinterLbl", [](Sdk &s) { s.zylusb_selectPrinterLbl(nullptr, nullptr); },
                                 "< Start...zylusb_selectPrinterLbl > result = 0 ] ",
                                 "< End...zylusb_selectPrinterLbl > result = 0 ] "},
                      FrameLines{"AttachThreadCount", [](Sdk &s) { s.zylusb_AttachThreadCount(nullptr, nullptr); },
                                 "< Start...zylusb_AttachThreadCount > ] ",
                                 "< End...zylusb_AttachThreadCount *rCount = 1 *rMaxCount = 1 > ] "},
                      FrameLines{"ListupPrinter",
                                 [](Sdk &s) {
                                     // Sized to the 128 entries a listing fills.
                                     uint8_t ids[128];
                                     s.zylusb_listupPrinter(ids);
                                 },
                                 "< Start...zylusb_listupPrinter > ] ", "< End...zylusb_listupPrinter wCount = 1 > ] "},
                      FrameLines{"GetPrinterInfo",
                                 [](Sdk &s) {
                                     uint8_t buffer[64];
                                     // This starting length appears in the Start line as *rLen =
                                     // 8.
                                     uint32_t len = 8;
                                     s.zylusb_getPrinterInfo(0x10001, buffer, &len);
                                 },
                                 "< Start...zylusb_getPrinterInfo tagNumber = 1 *rLen = 8 > ] ",
                                 "< End...zylusb_getPrinterInfo > ] "},
                      FrameLines{"Copies", [](Sdk &s) { s.zylusb_copies(0x10002, nullptr); },
                                 "< Start...zylusb_copies copies = 2 > ] ", "< End...zylusb_copies > result = "},
                      FrameLines{"Write",
                                 [](Sdk &s) {
                                     uint32_t size = 5;
                                     // Five zero bytes; the Start line logs size = 5.
                                     const uint8_t data[5] = {};
                                     s.zylusb_write(data, &size, nullptr);
                                 },
                                 "< Start...zylusb_write > size = 5 result = 0 ] ", "< End...zylusb_write > size = "},
                      FrameLines{"ResetPrinter2", [](Sdk &s) { s.zylusb_resetPrinter2(0x101, nullptr); },
                                 "< Start...zylusb_resetPrinter type = 1 > ] ",
                                 "< End...zylusb_resetPrinter > result = "},
                      FrameLines{"GetEeprom",
                                 [](Sdk &s) {
                                     uint8_t data[260];
                                     s.zylusb_getEeprom(0x105, data, nullptr);
                                 },
                                 "< Start...zylusb_getEeprom index = 5 > ] ", "< End...zylusb_getEeprom > result = "},
                      FrameLines{"CommandTest7", [](Sdk &s) { s.zylusb_CommandTest7(nullptr); },
                                 "< Start...zylusb_CommandTest7 > result = 0 ] ",
                                 "< End...zylusb_CommandTest7 > result = "},
                      FrameLines{"SendCommandWritesNoCallLine",
                                 [](Sdk &s) {
                                     // SendCommand is the only row with an empty start, so its
                                     // whole transfer must leave no line naming a zylusb_ export.
                                     const uint8_t packet[4] = {0x01, 0x00, 0x00, 0x00};
                                     uint8_t answer[512];
                                     uint32_t len = 0;
                                     s.zylusb_SendCommand(packet, 4, answer, &len, nullptr);
                                 },
                                 "", ""}),
    [](const auto &p) { return std::string(p.param.name); });

}  // namespace
