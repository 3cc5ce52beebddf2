// Printer listing, selection and control through the exported functions,
// against virtual printers running as real processes.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "control_fixture.h"

namespace ctltest {
namespace {

// 0xFF ends the id lists that zylusb_listupPrinter fills and zylusb_statusAll reads. Passed to
// zylusb_selectPrinter, it selects nothing and returns the current selection, or kNone with code
// 1008 once no printer is selected.
constexpr uint8_t kNone = 0xFF;

// Each test starts with the SDK open on one printer, and that open has selected printer 0. stat()
// returns that printer's counter for a command; the tests take std::max with 0 so that a value
// below zero reads as a count of zero.
class OnePrinter : public Printers {
protected:
    void SetUp() override
    {
        startPrinters({{'C', "COUNTER-1"}});
        openSdk();
    }
    long stat(const char *key) { return printer(0).stat(key); }
};

// The serials sort A before B, so ALPHA-LABEL gets id 0 and BETA-LABEL gets id 1.
class TwoPrinters : public Printers {
protected:
    void SetUp() override
    {
        startPrinters({{'A', "ALPHA-LABEL"}, {'B', "BETA-LABEL"}});
        openSdk();
    }
};

TEST_F(TwoPrinters, ListsBothWithLabelsAndSelectsByIdAndLabel)
{
    uint8_t ids[128];
    // The buffer is filled with 0x11 so every slot that the call writes, including the unused
    // ones, can be checked.
    std::memset(ids, 0x11, sizeof ids);
    ASSERT_EQ(zylusb_listupPrinter(ids), 2);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);
    EXPECT_TRUE(std::all_of(ids + 2, ids + 128, [](uint8_t v) { return v == kNone; }));

    // There are 128 label slots of 23 bytes each. Unused slots are zeroed, whereas unused id slots
    // are set to kNone.
    std::vector<uint8_t> labels(128 * 23, 0x11);
    ASSERT_EQ(zylusb_listupPrinterLbl(labels.data()), 2);
    EXPECT_EQ(std::vector<uint8_t>(labels.begin(), labels.begin() + 23), labelField("ALPHA-LABEL"));
    EXPECT_EQ(std::vector<uint8_t>(labels.begin() + 23, labels.begin() + 46), labelField("BETA-LABEL"));
    EXPECT_TRUE(std::all_of(labels.begin() + 46, labels.end(), [](uint8_t v) { return v == 0; }));

    uint16_t code = 0xFFFF;
    EXPECT_EQ(zylusb_selectPrinter(kNone, &code), 0) << "the first open selects printer 0";
    EXPECT_EQ(code, 0);

    struct Select {
        uint32_t id;
        uint8_t result;
        uint16_t code;
        uint8_t selectedAfter;
    };
    // Each row gives the id passed, the return value, the code and the selection afterwards. On
    // success the call returns the chosen id. Ids 7 and 200 name no printer, so the call returns
    // kNone with 1008 and printer 1 stays selected. 0x100 keeps only its low byte, 0, and selects
    // printer 0.
    const Select selections[] = {
        {1, 1, 0, 1}, {7, kNone, 1008, 1}, {200, kNone, 1008, 1}, {0x100, 0, 0, 0},  // only the low 8 bits count
        {1, 1, 0, 1},
    };
    for (const Select &s : selections) {
        EXPECT_EQ(zylusb_selectPrinter(s.id, &code), s.result) << s.id;
        EXPECT_EQ(code, s.code) << s.id;
        // A null code pointer is accepted.
        EXPECT_EQ(zylusb_selectPrinter(kNone, nullptr), s.selectedAfter) << s.id;
    }

    const auto alpha = labelField("ALPHA-LABEL");
    // The label form returns 1 whether or not the label is found, so only the code tells the two
    // apart. An unknown label leaves the selection where it was, at 0.
    EXPECT_EQ(zylusb_selectPrinterLbl(alpha.data(), &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zylusb_selectPrinter(kNone, nullptr), 0);
    const auto unknown = labelField("NO-SUCH-LABEL");
    EXPECT_EQ(zylusb_selectPrinterLbl(unknown.data(), &code), 1);
    EXPECT_EQ(code, 1008);
    EXPECT_EQ(zylusb_selectPrinter(kNone, nullptr), 0);

    // The selection decides which printer answers.
    const long before0 = printer(0).stat("Get_Status_Command");
    const long before1 = printer(1).stat("Get_Status_Command");
    ASSERT_EQ(zylusb_selectPrinter(1, &code), 1);
    EXPECT_EQ(zylusb_status(&code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(printer(1).stat("Get_Status_Command"), std::max(before1, 0L) + 1);
    EXPECT_EQ(std::max(printer(0).stat("Get_Status_Command"), 0L), std::max(before0, 0L));
}

// There is no SetUp, so the test can arm a fault before the SDK opens.
class RefusedLabel : public Printers {};

TEST_F(RefusedLabel, PrinterRefusingTheLabelCommandIsListedWithAnEmptyLabel)
{
    startPrinters({{'A', "ALPHA-LABEL"}, {'B', "BETA-LABEL"}});
    // Only the next reply of printer B fails, and that reply is the label query made by the
    // listing. B is still listed, with 23 zero bytes, and its later status call succeeds.
    ASSERT_EQ(printer(1).control("reply 2").rfind("ok", 0), 0u);  // next reply: error, reason 2 -> 2602
    openSdk();
    std::vector<uint8_t> labels(128 * 23, 0x11);
    ASSERT_EQ(zylusb_listupPrinterLbl(labels.data()), 2);
    EXPECT_EQ(std::vector<uint8_t>(labels.begin(), labels.begin() + 23), labelField("ALPHA-LABEL"));
    EXPECT_EQ(std::vector<uint8_t>(labels.begin() + 23, labels.begin() + 46), std::vector<uint8_t>(23, 0));
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_selectPrinter(1, &code), 1);
    EXPECT_EQ(zylusb_status(&code), 1);
    EXPECT_EQ(code, 0);
}

// Each control command either sets a lasting printer state or arms one faulty reply. The status
// call must then give the listed result and code. A busy state still counts as success with code
// 0. "media none" gives the same 2305 as "state error 6 5". The truncated, oversized and empty
// replies, and error reason 3, all end in 2600.
TEST_F(OnePrinter, StatusReflectsEachPrinterState)
{
    struct Case {
        const char *control;
        int ok;
        uint16_t code;
    };
    const Case cases[] = {
        {"state ready", 1, 0},
        {"state error 6 5", 0, 2305},
        {"state error 6 1", 0, 2309},
        {"state error 6 3", 0, 2306},
        {"state error 5 17", 0, 2307},
        {"state error 2 4", 0, 2500},
        {"state error 1 30", 0, 2504},
        {"state init 2", 0, 2102},
        {"state busy c", 1, 0},
        {"media none", 0, 2305},
        {"reply 33", 0, 2100},
        {"reply 99", 0, 2202},
        {"reply 3", 0, 2600},
        {"reply 17 5 1", 0, 2307},
        {"short", 0, 2600},
        {"oversize 300", 0, 2600},
        {"empty", 0, 2600},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(printer(0).control(c.control).rfind("ok", 0), 0u) << c.control;
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_status(&code), c.ok) << c.control;
        EXPECT_EQ(code, c.code) << c.control;
        // The state and media go back to ready and loaded; otherwise a lasting error state would
        // carry into the next case.
        printer(0).control("state ready");
        printer(0).control("media 4x6");
        // The printer is reachable again right after each case.
        EXPECT_EQ(zylusb_status(&code), 1) << "after " << c.control;
    }
    // A null code pointer is accepted here too.
    EXPECT_EQ(zylusb_status(nullptr), 1);
}

TEST_F(OnePrinter, LogDirectoryMadeWhileOpenIsWrittenFromTheNextCallOn)
{
    // The directory's existence is checked once per exported call, not per
    // line: a directory that appears between two calls gets the second
    // call's whole trace, and one that goes away ends logging quietly.
    std::filesystem::remove_all(m_logDir);
    ASSERT_EQ(zylusb_status(nullptr), 1);
    ASSERT_FALSE(std::filesystem::exists(m_logDir));
    std::filesystem::create_directories(m_logDir);
    ASSERT_EQ(zylusb_status(nullptr), 1);
    // The trace file's name carries the calling thread's id and the process id, so this thread's
    // trace lands in exactly one file.
    std::ifstream in(m_logDir + "/ZylUsbLog-" + std::to_string(::gettid()) + "-" + std::to_string(::getpid()) + ".txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Start...zylusb_status"), std::string::npos) << text;
    EXPECT_NE(text.find("Get Status Command"), std::string::npos) << text;
    EXPECT_NE(text.find("Receive Message"), std::string::npos) << text;
    // With the directory gone, the call still succeeds and does not make the directory again.
    std::filesystem::remove_all(m_logDir);
    EXPECT_EQ(zylusb_status(nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(m_logDir));
}

TEST_F(TwoPrinters, StatusOfAListKeepsTheSelection)
{
    // Printer 1 holds a lasting no-paper error (2305), while printer 0 stays selected.
    ASSERT_EQ(printer(1).control("state error 6 5").rfind("ok", 0), 0u);
    uint16_t code = 0;
    ASSERT_EQ(zylusb_selectPrinter(0, &code), 0);

    // The list gives printer 1 (2305), printer 0 (0) and the unknown ids 9 and 200 (2000 each).
    // kNone ends the list, so results[4] keeps its sentinel and the 0 after it is never read.
    const uint8_t list[] = {1, 0, 9, 200, kNone, 0};
    uint16_t results[6] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    // In these cases the call returns 1 only when some listed printer answered with code 0. It
    // returns 0 for a list of failing printers and for an empty list.
    EXPECT_EQ(zylusb_statusAll(list, results), 1);
    EXPECT_EQ(results[0], 2305);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 2000);
    EXPECT_EQ(results[3], 2000);
    EXPECT_EQ(results[4], 0xAAAA);
    // Asking for printer 1's status did not move the selection away from printer 0.
    EXPECT_EQ(zylusb_selectPrinter(kNone, nullptr), 0);

    const uint8_t onlyBad[] = {1, kNone};
    EXPECT_EQ(zylusb_statusAll(onlyBad, results), 0);
    EXPECT_EQ(results[0], 2305);

    const uint8_t empty[] = {kNone, 0};
    results[0] = 0xAAAA;
    EXPECT_EQ(zylusb_statusAll(empty, results), 0);
    EXPECT_EQ(results[0], 0xAAAA);
    EXPECT_EQ(zylusb_selectPrinter(kNone, nullptr), 0);
}

TEST_F(OnePrinter, CancelSendsOnlyWhatTheJobSlotsCallFor)
{
    // A fresh printer's slots hold job number 0.
    struct Case {
        // A page id holds the printer id in its high byte and the job number in its low byte;
        // 0xFFFF means both slots.
        uint32_t pageId;
        int ok;
        uint16_t code;
        long cancelsSent;
    };
    // Both slots hold 0, yet page 0x0000 sends a single cancel. Job 7 matches no slot, so it
    // succeeds without sending anything.
    const Case cases[] = {
        {0xFFFF, 1, 0, 2},     // both slots, whatever they hold
        {0x0107, 0, 2100, 0},  // a page of printer 1 while printer 0 is selected
        {0x0007, 1, 0, 0},     // a job in neither slot
        {0x0000, 1, 0, 1},     // the job of slot 1
    };
    for (const Case &c : cases) {
        const long before = std::max(stat("Cancel_Print_Job_Command"), 0L);
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_cancelCopies(c.pageId, &code), c.ok) << std::hex << c.pageId;
        EXPECT_EQ(code, c.code) << std::hex << c.pageId;
        EXPECT_EQ(std::max(stat("Cancel_Print_Job_Command"), 0L) - before, c.cancelsSent) << std::hex << c.pageId;
    }
    // Job slots that cannot be read.
    ASSERT_EQ(printer(0).control("reply 2").rfind("ok", 0), 0u);
    uint16_t code = 0;
    EXPECT_EQ(zylusb_cancelCopies(0xFFFF, &code), 0);
    EXPECT_EQ(code, 2600);
}

TEST_F(OnePrinter, ToneCurveWrittenIsReadBackUnchanged)
{
    // The curve is 1536 bytes in a pattern (i * 7 + 3) that the default curves do not match.
    std::vector<uint8_t> curve(1536);
    for (size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<uint8_t>(i * 7 + 3);
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_setPrinterToneCurve(2, curve.data(), &code), 1);
    EXPECT_EQ(code, 0);

    // Sixteen 0xEE bytes past the curve check that the read writes no more than 1536 bytes.
    std::vector<uint8_t> back(1536 + 16, 0xEE);
    uint8_t value = 0xEE;
    ASSERT_EQ(zylusb_getPrinterToneCurve(2, back.data(), &value, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(value, 1) << "a custom curve is loaded";
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 1536), curve);
    EXPECT_TRUE(std::all_of(back.begin() + 1536, back.end(), [](uint8_t v) { return v == 0xEE; }));

    // Type 0 puts the default curves back.
    ASSERT_EQ(zylusb_setPrinterToneCurve(0, nullptr, &code), 1);
    ASSERT_EQ(zylusb_getPrinterToneCurve(2, back.data(), &value, &code), 1);
    EXPECT_EQ(value, 0);
    EXPECT_NE(std::vector<uint8_t>(back.begin(), back.begin() + 1536), curve);

    struct Refused {
        bool set;
        uint32_t type;
    };
    // Setting with type 3 or 0x103, and getting with type 0 or 3, are all refused with 1006.
    for (const Refused r : {Refused{true, 3}, Refused{true, 0x103}, Refused{false, 0}, Refused{false, 3}}) {
        code = 0;
        const int ok = r.set ? zylusb_setPrinterToneCurve(r.type, curve.data(), &code)
                             : zylusb_getPrinterToneCurve(r.type, back.data(), &value, &code);
        EXPECT_EQ(ok, 0) << r.set << " " << r.type;
        EXPECT_EQ(code, 1006) << r.set << " " << r.type;
    }

    // A block whose length byte disagrees with its data fails the read.
    ASSERT_EQ(zylusb_setPrinterToneCurve(1, curve.data(), &code), 1);
    ASSERT_EQ(printer(0).control("badblock").rfind("ok", 0), 0u);
    EXPECT_EQ(zylusb_getPrinterToneCurve(1, back.data(), &value, &code), 0);
    EXPECT_EQ(code, 2600);
    ASSERT_EQ(zylusb_getPrinterToneCurve(1, back.data(), &value, &code), 1);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 1536), curve);
}

TEST_F(OnePrinter, LedAndResetGoOnUnlessThePrinterIsUnreachable)
{
    uint16_t code = 0xFFFF;
    struct Case {
        const char *control;  // prepares the status check's answer
        bool reset;
        int ok;
        uint16_t code;
        long ledsSent;
    };
    // The status check runs first. A busy state or a printer error does not stop the LED command;
    // only an unreachable printer does. The reset case starts from a no-paper error and sends no
    // LED command.
    const Case cases[] = {
        {"reply 33", false, 1, 0, 1},         // busy (2100): the LED still flashes
        {"state error 6 5", false, 1, 0, 1},  // no paper: likewise
        {"reply 3", false, 0, 2600, 0},       // status unreachable: nothing sent
        {"state error 6 5", true, 1, 0, 0},   // reset clears the error state
    };
    for (const Case &c : cases) {
        ASSERT_EQ(printer(0).control(c.control).rfind("ok", 0), 0u) << c.control;
        const long before = std::max(stat("led"), 0L);
        const int ok = c.reset ? zylusb_resetPrinter(&code) : zylusb_blinkLED(&code);
        EXPECT_EQ(ok, c.ok) << c.control;
        EXPECT_EQ(code, c.code) << c.control;
        EXPECT_EQ(std::max(stat("led"), 0L) - before, c.ledsSent) << c.control;
    }
    // The reset cleared the error that the last case left.
    EXPECT_EQ(zylusb_status(&code), 1) << "the reset left the printer ready";
    EXPECT_EQ(code, 0);
    EXPECT_GE(stat("Reset_Command"), 1);
}

TEST_F(OnePrinter, UniversalCommandPassesBytesThroughBothWays)
{
    uint8_t response[255 + 8];
    uint8_t length = 0;
    uint16_t code = 0xFFFF;

    // The virtual printer echoes a universal command's bytes back, so the response equals the
    // command.
    const uint8_t command[] = {0x02, 0x01, 0x00};
    std::memset(response, 0xEE, sizeof response);
    ASSERT_EQ(zylusb_universal_command(command, 3, response, &length, &code), 1);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::vector<uint8_t>(response, response + 3), std::vector<uint8_t>(command, command + 3));

    // Only the low 8 bits of the length count: 300 sends 44 bytes.
    std::vector<uint8_t> many(300);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(zylusb_universal_command(many.data(), 300, response, &length, &code), 1);
    ASSERT_EQ(length, 44);
    EXPECT_EQ(std::vector<uint8_t>(response, response + 44), std::vector<uint8_t>(many.begin(), many.begin() + 44));

    struct Refused {
        uint32_t length;
        const char *control;
        uint16_t code;
    };
    const long universalBefore = std::max(stat("Universal_Command"), 0L);
    // Lengths 0 and 256 (whose low byte is also 0) are refused with 1006, and so is 248. The
    // length output keeps 0x77.
    const Refused refused[] = {{0, nullptr, 1006}, {248, nullptr, 1006}, {256, nullptr, 1006}};
    for (const Refused &r : refused) {
        length = 0x77;
        EXPECT_EQ(zylusb_universal_command(many.data(), r.length, response, &length, &code), 0) << r.length;
        EXPECT_EQ(code, r.code) << r.length;
        EXPECT_EQ(length, 0x77) << r.length;
    }
    EXPECT_EQ(std::max(stat("Universal_Command"), 0L), universalBefore) << "refused commands are not sent";

    // Error replies are decoded; a reply longer than the response buffer is
    // refused without touching the caller's buffer.
    const Refused failures[] = {{3, "reply 17 6 5", 2305}, {3, "reply 2", 2602}, {3, "oversize 400", 2600}};
    for (const Refused &f : failures) {
        ASSERT_EQ(printer(0).control(f.control).rfind("ok", 0), 0u) << f.control;
        std::memset(response, 0xEE, sizeof response);
        length = 0x77;
        EXPECT_EQ(zylusb_universal_command(command, f.length, response, &length, &code), 0) << f.control;
        EXPECT_EQ(code, f.code) << f.control;
        EXPECT_EQ(length, 0x77) << f.control;
        EXPECT_TRUE(std::all_of(response, response + sizeof response, [](uint8_t v) { return v == 0xEE; }));
    }
}

TEST_F(OnePrinter, UnpluggedPrinterIsDeselectedByTheDeviceWatch)
{
    uint16_t code = 0;
    ASSERT_EQ(zylusb_selectPrinter(kNone, &code), 0);
    ASSERT_EQ(printer(0).control("unplug").rfind("ok", 0), 0u);
    // Both polling loops share this 3 s deadline, counted from the unplug.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(3);
    uint8_t selected = 0;
    // The loop polls the selection every 10 ms until it reads kNone.
    while ((selected = zylusb_selectPrinter(kNone, &code)) != kNone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(selected, kNone) << "still selected after " << elapsed << " ms";
    EXPECT_EQ(code, 1008);
    // The gone printer is refused by the selection at once; the device
    // watch then takes it out of the object (status: not recognized).
    int ok = 1;
    // Status turns into failure with 2000 only once the device watch has removed the printer.
    // Until then the loop keeps polling.
    while ((ok = zylusb_status(&code)) != 0 || code != 2000) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto deselected =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The time until the printer was deselected goes into the test report.
    RecordProperty("deselected_after_ms", static_cast<int>(deselected));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code, 2000) << "not deselected after " << deselected << " ms";
}

}  // namespace
}  // namespace ctltest
