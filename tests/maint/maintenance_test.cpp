// Maintenance exports of libR7310Mainte.so against a virtual printer:
// self-diagnosis, EEPROM, raw data and commands, the debug log, the error-log
// reset, the malformed-command probe and the nineteen command tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "maint_printer.h"
#include "zylusb.h"

namespace {

using zyltest::MaintPrinter;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kDiagnosisMs = 300;

class PrinterEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zyltest::VirtualPrinterOptions options;
        options.diagMs = kDiagnosisMs;
        MaintPrinter::start(options);
        // Two slots: the second thread of the mutex test gets its own object.
        zylusb_MakeThread(2);
    }
    void TearDown() override { MaintPrinter::stop(); }
};
[[maybe_unused]] ::testing::Environment *const kPrinter = ::testing::AddGlobalTestEnvironment(new PrinterEnvironment);

class Maintenance : public zyltest::DownloadSession {
protected:
    static long commands() { return MaintPrinter::get().stat("commands"); }

    // Waits until a running self-diagnosis has ended; returns its results.
    static Bytes diagnosisResults()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        Bytes data(40, 0);
        for (;;) {
            uint32_t length = 40;
            uint16_t code = 0xFFFF;
            if (zylusb_getDiagnostic(data.data(), &length, &code) == 1) return data;
            if (code != 8000 || Clock::now() > deadline) {
                ADD_FAILURE() << "diagnosis results: code " << code;
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

TEST_F(Maintenance, DiagnosticArgumentRules)
{
    struct Case {
        uint32_t number, first, second;
        uint16_t code;
        uint8_t sentFirst, sentSecond;  // what the printer records, when accepted
    };
    const Case cases[] = {
        {3, 2, 5, 0, 2, 5},    {3, 3, 5, 1006, 0, 0},   {3, 2, 6, 1006, 0, 0},
        {3, 0, 1, 1006, 0, 0}, {1, 9, 9, 0, 0, 0},      {2, 7, 200, 0, 7, 200},
        {2, 8, 1, 1006, 0, 0}, {4, 3, 3, 0, 3, 3},      {4, 3, 4, 1006, 0, 0},
        {5, 3, 2, 0, 3, 2},    {5, 1, 3, 1006, 0, 0},   {6, 7, 0, 0, 7, 0},
        {7, 13, 9, 0, 13, 9},  {7, 14, 1, 1006, 0, 0},  {0, 1, 1, 1006, 0, 0},
        {8, 1, 1, 1006, 0, 0}, {255, 1, 1, 1006, 0, 0}, {0x103, 0x102, 0x205, 0, 2, 5},  // only the low 8 bits count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << "," << c.first << "," << c.second);
        const long before = commands();
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_executiveDiagnostic(c.number, c.first, c.second, &code), c.code == 0 ? 1 : 0);
        EXPECT_EQ(code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(commands(), before);  // refused before anything was sent
            continue;
        }
        const Bytes results = diagnosisResults();
        ASSERT_EQ(results.size(), 40u);
        EXPECT_EQ(results[0], c.number & 0xFF);
        EXPECT_EQ(results[1], c.sentFirst);
        EXPECT_EQ(results[2], c.sentSecond);
    }
}

TEST_F(Maintenance, DiagnosticResultsSizesAndRunningState)
{
    uint32_t length = 7;
    uint16_t code = 0xFFFF;
    EXPECT_EQ(zylusb_getDiagnostic(nullptr, &length, &code), 0);  // a size query
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(code, 0);

    ASSERT_EQ(zylusb_executiveDiagnostic(2, 4, 0, &code), 1);
    Bytes data(100, 0xEE);
    length = 100;
    EXPECT_EQ(zylusb_getDiagnostic(data.data(), &length, &code), 0);
    EXPECT_EQ(code, 8000);
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(data[40], 0xEE);  // nothing beyond the 40 result bytes

    diagnosisResults();
    std::fill(data.begin(), data.end(), 0xEE);
    length = 100;
    EXPECT_EQ(zylusb_getDiagnostic(data.data(), &length, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[1], 4);
    EXPECT_EQ(data[40], 0xEE);
    length = 3;
    std::fill(data.begin(), data.end(), 0xEE);
    EXPECT_EQ(zylusb_getDiagnostic(data.data(), &length, &code), 1);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 0xEE);
}

TEST_F(Maintenance, EepromRoundTripWithPermission)
{
    const Bytes written = {0x11, 0x22, 0x33, 0x44};
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_setEeprom(33, written.data(), 4, &code), 1) << code;  // item 33: 4 bytes at 0x82
    EXPECT_EQ(code, 0);
    Bytes data(260, 0xEE);
    ASSERT_EQ(zylusb_getEeprom(33, data.data(), &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), written);
    EXPECT_EQ(std::count(data.begin() + 4, data.end(), 0), 256);  // the whole buffer is the caller's
}

TEST_F(Maintenance, EepromItemOutsideTheTable)
{
    const long before = commands();
    Bytes data(260, 0xEE);
    uint16_t code = 0;
    EXPECT_EQ(zylusb_getEeprom(76, data.data(), &code), 0);
    EXPECT_EQ(code, 1006);
    EXPECT_EQ(data, Bytes(260, 0xEE));
    EXPECT_EQ(zylusb_setEeprom(76, data.data(), 1, &code), 0);
    EXPECT_EQ(code, 1006);
    EXPECT_EQ(commands(), before);
}

// The printer refuses the permission for item 0; the write is still sent and
// reports for itself.
TEST_F(Maintenance, EepromWriteProceedsWithoutPermission)
{
    const long before = commands();
    const Bytes data(16, 0x5A);
    uint16_t code = 0;
    EXPECT_EQ(zylusb_setEeprom(0, data.data(), 16, &code), 0);
    EXPECT_NE(code, 0);
    EXPECT_EQ(commands(), before + 2);
}

// A read that fails after a good send still overwrites all 260 bytes.
TEST_F(Maintenance, EepromReadFailureClearsTheBuffer)
{
    ASSERT_EQ(MaintPrinter::get().control("reply 1").rfind("ok", 0), 0u);
    Bytes data(260, 0xEE);
    uint16_t code = 0;
    EXPECT_EQ(zylusb_getEeprom(33, data.data(), &code), 0);
    EXPECT_NE(code, 0);
    EXPECT_EQ(data, Bytes(260, 0));
}

// Raw data in pieces: a whole firmware data phase sent with SendRawData.
TEST_F(Maintenance, RawDataFillsADataPhase)
{
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    const Bytes trailer = zyltest::firmwareTrailer("RAWDATA", "MAIN PROGRAM", "2026/04/05", 3, 3);
    std::copy(trailer.begin(), trailer.end(), data.end() - 64);
    const long downloads = MaintPrinter::get().stat("downloads");
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_startDlMode(1, 0, 10000, &code), 1);
    uint32_t size = 10000;
    EXPECT_EQ(zylusb_SendRawData(data.data(), &size, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(size, 10000u);
    EXPECT_EQ(MaintPrinter::firmwareRecordOnceEqual(2, zyltest::recordOf(trailer)), zyltest::recordOf(trailer));
    EXPECT_EQ(MaintPrinter::get().stat("downloads"), downloads + 1);

    size = 0;
    code = 0xABCD;
    EXPECT_EQ(zylusb_SendRawData(data.data(), &size, &code), 0);
    EXPECT_EQ(code, 0xABCD);
}

// The pieces are 4096 bytes long: a data phase of exactly 4096 bytes ends
// with the first piece, and the 4 bytes after it arrive as a message of
// their own, which the printer takes as a Get Status command. (Its answer
// stays unread, so each of these runs in a process of its own.)
void expectPiecesOf4096(int (*send)(const uint8_t *, uint32_t *, uint16_t *))
{
    Bytes data(4096 + 4, 0x42);
    const uint8_t getStatus[] = {0x01, 0x00, 0x00, 0x00};
    std::copy(std::begin(getStatus), std::end(getStatus), data.end() - 4);
    zyltest::VirtualPrinter &printer = MaintPrinter::get();
    const long downloads = printer.stat("downloads");
    const long protocolErrors = printer.stat("protocol_errors");
    const long statusCommands = std::max(0L, printer.stat("Get_Status_Command"));

    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_startDlMode(2, 0, 4096, &code), 1);
    uint32_t size = static_cast<uint32_t>(data.size());
    EXPECT_EQ(send(data.data(), &size, &code), 1);
    EXPECT_EQ(code, 0);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (printer.stat("Get_Status_Command") <= statusCommands && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(printer.stat("Get_Status_Command"), statusCommands + 1);
    EXPECT_EQ(printer.stat("downloads"), downloads + 1);
    EXPECT_EQ(printer.stat("protocol_errors"), protocolErrors);
}

TEST_F(Maintenance, RawDataPiecesAre4096Bytes)
{
    expectPiecesOf4096(zylusb_SendRawData);
}
TEST_F(Maintenance, ContinuePiecesAre4096Bytes)
{
    expectPiecesOf4096(zylusb_continue);
}

TEST_F(Maintenance, SendCommandReturnsTheRawAnswer)
{
    MaintPrinter::clearLog();
    const uint8_t getStatus[] = {0x01, 0x00, 0x00, 0x00};
    Bytes answer(512, 0xEE);
    uint32_t length = 0;
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_SendCommand(getStatus, 4, answer.data(), &length, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(length, 10u + 41u);
    EXPECT_EQ(answer[0], 1);   // a normal reply
    EXPECT_EQ(answer[8], 41);  // its payload length
    const std::string log = MaintPrinter::logText();
    EXPECT_EQ(log.find("zylusb_SendCommand"), std::string::npos);
    EXPECT_NE(log.find("Send Command > "), std::string::npos);
    EXPECT_NE(log.find("01 00 00 00 \n"), std::string::npos);
}

TEST_F(Maintenance, ErrorLogResetAndProbe)
{
    uint16_t code = 0xFFFF;
    EXPECT_EQ(zylusb_resetErrHistory(&code), 1);
    EXPECT_EQ(code, 0);
    const long before = commands();
    code = 0xFFFF;
    EXPECT_EQ(zylusb_undefine_command(&code), 1);  // its answer (an error reply) is only read
    EXPECT_EQ(code, 0);
    EXPECT_EQ(commands(), before + 1);
    EXPECT_EQ(zylusb_CommandTest6(&code), 1);  // the pipe holds nothing stale
}

TEST_F(Maintenance, DebugLogBlocks)
{
    struct Case {
        const char *name;
        std::string fault;  // control command before the text ("" for none)
        std::string text;
        Bytes expected;  // what the caller's 255 bytes receive
        uint16_t code;
    };
    const std::string longText(300, 'L');
    std::string first255(longText.substr(0, 255));
    const Case cases[] = {
        {"one block", "", "HELLO", Bytes{'H', 'E', 'L', 'L', 'O', 0}, 0},
        {"several blocks", "", std::string(130, 'm'),
         [] {
             Bytes b(130, 'm');
             b.push_back(0);
             return b;
         }(),
         0},
        {"longer than 255 bytes keeps the first 255", "", longText, Bytes(first255.begin(), first255.end()), 0},
        {"a block whose length byte disagrees", "badblock", "AB", Bytes{'A', 'B', 0}, 2600},
    };
    const long protocolErrors = MaintPrinter::get().stat("protocol_errors");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_CommandTest6(&code), 1);  // this connection is the printer's latest
        if (!c.fault.empty()) {
            ASSERT_EQ(MaintPrinter::get().control(c.fault).rfind("ok", 0), 0u);
        }
        ASSERT_EQ(MaintPrinter::get().control("debuglog " + c.text).rfind("ok", 0), 0u);
        Bytes data(256, 0xEE);
        EXPECT_EQ(zylusb_DebugLog(data.data(), &code), 1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Bytes(data.begin(), data.begin() + c.expected.size()), c.expected);
        EXPECT_EQ(data[c.expected.size()], 0xEE);
        // Every block was read: the next exchange gets its own answer.
        EXPECT_EQ(zylusb_CommandTest6(&code), 1);
        EXPECT_EQ(MaintPrinter::get().stat("protocol_errors"), protocolErrors);
    }
}

// Each command test puts its command on the wire and reads one transfer; the
// arguments avoid commands that would open a data phase or send more than
// one transfer.
TEST_F(Maintenance, CommandTestsLogAndReleaseTheMutex)
{
    const uint8_t text[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const uint8_t eeprom[] = {1, 2};
    struct Case {
        int n;
        int (*call)(uint16_t *, const uint8_t *, const uint8_t *);
        uint16_t code;
    };
    const Case cases[] = {
        {1, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest1(r); }, 0},
        {2, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest2(7, r); }, 0},
        {3, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest3(9, r); }, 0},
        {4, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest4(9, r); }, 0},
        {5, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest5(0, r); }, 0},
        {6, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest6(r); }, 0},
        {7, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest7(r); }, 0},
        {8, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest8(r); }, 0},
        {9, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest9(8, 0, 0, r); }, 0},
        {10, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest10(r); }, 0},
        {11, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest11(2, r); }, 0},
        {12, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest12(0x20, 8, r); }, 0},
        {13, [](uint16_t *r, const uint8_t *, const uint8_t *e) { return zylusb_CommandTest13(0x90, 2, e, r); }, 0},
        {14, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest14(0, 0x4000, 16, r); }, 0},
        {15, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest15(33, r); }, 0},
        {15, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest15(76, r); }, 1006},
        {16,
         [](uint16_t *r, const uint8_t *, const uint8_t *) {
             return zylusb_CommandTest16(0x102, 0, 1844, 1240, 0, 1, 0, r);  // 0 copies: refused by the printer
         },
         0},
        {17, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest17(3, 0, 5, r); }, 0},
        {18, [](uint16_t *r, const uint8_t *, const uint8_t *) { return zylusb_CommandTest18(r); }, 0},
        {19, [](uint16_t *r, const uint8_t *t, const uint8_t *) { return zylusb_CommandTest19(t, 5, r); }, 0},
        {19, [](uint16_t *r, const uint8_t *t, const uint8_t *) { return zylusb_CommandTest19(t, 0, r); }, 1006},
        {19, [](uint16_t *r, const uint8_t *t, const uint8_t *) { return zylusb_CommandTest19(t, 24, r); }, 1006},
    };
    MaintPrinter::clearLog();
    const long protocolErrors = MaintPrinter::get().stat("protocol_errors");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        const long before = commands();
        uint16_t code = 0xFFFF;
        EXPECT_EQ(c.call(&code, text, eeprom), c.code == 0 ? 1 : 0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(commands(), before + (c.code == 0 ? 1 : 0));
        // Twice in a row from this thread: the mutex was released.
        EXPECT_EQ(c.call(&code, text, eeprom), c.code == 0 ? 1 : 0);
    }
    const std::string log = MaintPrinter::logText();
    for (int n = 1; n <= 19; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(log.find("Start...zylusb_CommandTest" + std::to_string(n) + " "), std::string::npos);
        EXPECT_NE(log.find("End...zylusb_CommandTest" + std::to_string(n) + " "), std::string::npos);
    }
    EXPECT_EQ(MaintPrinter::get().stat("protocol_errors"), protocolErrors);
    diagnosisResults();  // test 9 started one

    // Another thread, with an object of its own, takes the printer at once.
    uint16_t otherCode = 0xFFFF;
    int otherOk = 0;
    std::thread other([&] {
        uint16_t openCode = 0;
        if (zylusb_openDownload(-1, &openCode) == 0) return;
        otherOk = zylusb_status(&otherCode);
        zylusb_close();
    });
    other.join();
    EXPECT_EQ(otherOk, 1);
    EXPECT_EQ(otherCode, 0);
}

TEST_F(Maintenance, CommandDiagnosticSendsAsGiven)
{
    diagnosisResults();  // none running
    Bytes data(512, 0xEE);
    uint16_t code = 0xFFFF;
    EXPECT_EQ(zylusb_command_diagnostic(9, 99, 99, data.data(), &code), 1);  // no argument rules here
    EXPECT_EQ(code, 0);
    diagnosisResults();
}

}  // namespace
