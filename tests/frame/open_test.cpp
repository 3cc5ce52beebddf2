// Opening: the failures of an open and the release they cause, re-opening,
// the download open, and out-pointers and arrays at the interface.

#include <cstring>
#include <functional>
#include <vector>

#include "fixture.h"

using namespace ztest;

namespace {

// One failing open: the test output directory decides which libraries are present, printerMode
// decides how the single printer answers, and code is what the open must report.
struct OpenFailure {
    const char *name;
    const char *dir;
    int printerMode;  // -1: no printer attached
    uint16_t code;
};

class OpenFails : public SdkTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFails, ReportsItsCodeAndReleasesEverything)
{
    const OpenFailure &c = GetParam();
    load(c.dir);
    // A printer is attached only when a mode is given.
    if (c.printerMode >= 0) addPrinter("LABEL", c.printerMode);
    uint16_t code = 0;
    // The open returns 0 on failure and reports the reason through the code.
    EXPECT_EQ(m_sdk->zylusb_open(&code), 0);
    EXPECT_EQ(code, c.code);
    // No thread held a slot, so the failed open released the objects.
    EXPECT_EQ(attachCount(), Counts(0, 1));
    code = 0;
    EXPECT_EQ(m_sdk->zylusb_status(&code), 0);
    // Status gives 1501, the same code as before any open, showing that no object is left.
    EXPECT_EQ(code, 1501);
    // In directories without the device library the fake is not loaded, so its exports are null
    // and cannot be checked.
    if (m_sdk->fakeqor_openDevices != nullptr) {
        EXPECT_EQ(m_sdk->fakeqor_openDevices(), 0);
    }
}

// Both device library faults give 1002; a missing colour library gives 1003, no printer gives
// 1004, and a printer that never answers gives 2600.
INSTANTIATE_TEST_SUITE_P(Table, OpenFails,
                         ::testing::Values(OpenFailure{"NoDeviceLibrary", "nodevice", -1, 1002},
                                           OpenFailure{"DeviceLibraryWithoutAnEntryPoint", "brokendevice", -1, 1002},
                                           OpenFailure{"NoColourLibrary", "nocolour", FAKE_ANSWER, 1003},
                                           OpenFailure{"NoPrinter", "full", -1, 1004},
                                           OpenFailure{"PrinterThatNeverAnswers", "full", FAKE_SILENT, 2600}),
                         [](const auto &p) { return std::string(p.param.name); });

class Open : public SdkTest {};

TEST_F(Open, AfterNoPrinterAPluggedInPrinterIsListedByTheNextOpen)
{
    load("full");
    uint16_t code = 0;
    // The failed open lists no printer; the next open must list again and find the one added in
    // between.
    EXPECT_EQ(m_sdk->zylusb_open(&code), 0);
    EXPECT_EQ(code, 1004);
    addPrinter("LATE");
    EXPECT_EQ(m_sdk->zylusb_open(&code), 1);
    EXPECT_EQ(code, 0);
    // The new printer is selected as id 0.
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 0);
}

TEST_F(Open, MakeThreadWithoutPrinterKeepsItsSlotCount)
{
    load("full");
    // MakeThread returns 0 without a printer, but the slot count of 3 it set stays.
    EXPECT_EQ(m_sdk->zylusb_MakeThread(3), 0);
    EXPECT_EQ(attachCount(), Counts(0, 3));
}

TEST_F(Open, OpeningAgainKeepsListingAndSelection)
{
    load("full");
    addPrinter("ONE");
    addPrinter("TWO");
    uint16_t code = 0;
    // Two slots, so the other thread gets a slot of its own.
    ASSERT_EQ(m_sdk->zylusb_MakeThread(2), 1);
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    ASSERT_EQ(m_sdk->zylusb_selectPrinter(1, &code), 1);
    // Recorded after the first open, so any later device open would raise it.
    const int opened = m_sdk->fakeqor_openCalls();
    onOtherThread([&] {
        uint16_t c = 7;
        EXPECT_EQ(m_sdk->zylusb_open(&c), 1);
        EXPECT_EQ(c, 0);
        // The other thread's object selected printer 0 at its own first open.
        EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &c), 0);
    });
    // A second open on the same thread returns 1 without listing again, and keeps selection 1.
    EXPECT_EQ(m_sdk->zylusb_open(&code), 1);
    EXPECT_EQ(m_sdk->fakeqor_openCalls(), opened);  // no second listing
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 1);
    EXPECT_EQ(code, 0);
}

TEST_F(Open, TheLastCloseClosesEachListedPrintersPipesOnce)
{
    load("full");
    addPrinter("ONE");
    addPrinter("TWO");
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    m_sdk->zylusb_close();
    // Two printers, two pipes each, with each pipe closed once.
    EXPECT_EQ(m_sdk->fakeqor_closedPipes(), 4);
    EXPECT_EQ(m_sdk->fakeqor_openDevices(), 0);
}

TEST_F(Open, PipesOfAPrinterThatStoppedAnsweringAreNeverClosed)
{
    // A worker may still be blocked on them: after the failed open they stay open.
    load("full");
    addPrinter("SILENT", FAKE_SILENT);
    uint16_t code = 0;
    EXPECT_EQ(m_sdk->zylusb_open(&code), 0);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(m_sdk->fakeqor_closedPipes(), 0);
    // The flags stay set for the process: a later printer's pipes are not closed either.
    addPrinter("LATER");
    ASSERT_EQ(m_sdk->zylusb_open(&code), 0);  // the silent printer still fails the listing
    m_sdk->zylusb_close();
    // Neither the silent printer's pipes nor those of LATER are closed.
    EXPECT_EQ(m_sdk->fakeqor_closedPipes(), 0);
}

TEST_F(Open, DownloadOpenNeedsNoColourLibrary)
{
    // The same directory makes zylusb_open fail with 1003 in the failure table, but the download
    // open succeeds there.
    load("nocolour", "libR7310Mainte.so");
    addPrinter("DL");
    uint16_t code = 7;
    // The first argument, 5, is passed through unchecked here; only the result, the code and the
    // selection are tested.
    EXPECT_EQ(m_sdk->zylusb_openDownload(5, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 0);
}

TEST_F(Open, NullOutPointersAreNeverWritten)
{
    load("full");
    addPrinter("NULLS");
    // Each call below passes null where an out-pointer or array is expected; the calls must return
    // without writing through it.
    EXPECT_EQ(m_sdk->zylusb_open(nullptr), 1);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(0, nullptr), 0);
    EXPECT_EQ(m_sdk->zylusb_selectPrinterLbl(nullptr, nullptr), 1);
    EXPECT_EQ(m_sdk->zylusb_AttachThreadCount(nullptr, nullptr), 1);
    EXPECT_EQ(m_sdk->zylusb_listupPrinter(nullptr), 1);
    // With a null array the label listing returns 0, while the id listing returns 1.
    EXPECT_EQ(m_sdk->zylusb_listupPrinterLbl(nullptr), 0);
    m_sdk->zylusb_statusAll(nullptr, nullptr);
    m_sdk->zylusb_status(nullptr);
    m_sdk->zylusb_startpage(nullptr, nullptr);
    m_sdk->zylusb_write(nullptr, nullptr, nullptr);
    m_sdk->zylusb_getPrinterInfo(1, nullptr, nullptr);
    m_sdk->zylusb_setmtf(nullptr);
    m_sdk->zylusb_makeGamma(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_sdk->zylusb_ReleaseThread(nullptr), 0);  // refused: this thread holds a slot
    m_sdk->zylusb_close();
    // After close the thread holds no slot, so the release is accepted.
    EXPECT_EQ(m_sdk->zylusb_ReleaseThread(nullptr), 1);
}

TEST_F(Open, ListingsWriteExactlyTheirArrays)
{
    load("full", "libR7310Mainte.so");
    addPrinter("GUARDED");
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    // One listing export, the byte size of its array, and the byte that fills entries with no
    // printer.
    struct Listing {
        const char *name;
        size_t size;
        uint8_t fill;  // what the frame fills the unused entries with
        std::function<uint16_t(uint8_t *)> list;
    };
    // Sizes are 128 entries of 1, 23 and 8 bytes, for ids, labels and serials.
    const std::vector<Listing> listings = {
        {"ids", 128, 0xFF, [&](uint8_t *p) { return m_sdk->zylusb_listupPrinter(p); }},
        {"labels", 128 * 23, 0x00, [&](uint8_t *p) { return m_sdk->zylusb_listupPrinterLbl(p); }},
        {"serials", 128 * 8, 0xFF, [&](uint8_t *p) { return m_sdk->zylusb_listupPrinterSN(p); }},
    };
    for (const auto &l : listings) {
        // The array starts at offset 32, with 32 guard bytes of 0xA5 on each side; any write
        // outside the array changes a guard byte.
        std::vector<uint8_t> buffer(l.size + 64, 0xA5);
        EXPECT_EQ(l.list(buffer.data() + 32), 1) << l.name;
        for (size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(buffer[i], 0xA5) << l.name << " before the array";
            EXPECT_EQ(buffer[32 + l.size + i], 0xA5) << l.name << " after the array";
        }
        // Past the first entry, every byte holds the frame's fill.
        const size_t entry = l.size / 128;
        for (size_t i = 32 + entry; i < 32 + l.size; ++i) ASSERT_EQ(buffer[i], l.fill) << l.name << " byte " << i - 32;
    }
}

}  // namespace
