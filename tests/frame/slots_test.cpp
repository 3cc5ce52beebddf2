// Thread slots and the slot-managing exports, through a test copy of
// libR7310usb.so with one printer attached.

#include <atomic>
#include <vector>

#include "fixture.h"

using namespace ztest;

namespace {

class Slots : public SdkTest {
protected:
    // Each test starts from the full directory with one printer attached and nothing opened yet.
    void SetUp() override
    {
        load("full");
        addPrinter("PRINTER-ONE");
    }
};

TEST_F(Slots, EveryOrdinaryExportReports1501BeforeAnyOpen)
{
    uint16_t code = 0;
    EXPECT_EQ(m_sdk->zylusb_status(&code), 0);
    EXPECT_EQ(code, 1501);
    code = 0;
    // Before any open, selectPrinter returns 255 and reports 1501.
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(0, &code), 255);
    EXPECT_EQ(code, 1501);
    code = 0;
    EXPECT_EQ(m_sdk->zylusb_selectPrinterLbl(nullptr, &code), 0);
    EXPECT_EQ(code, 1501);
    uint32_t len = 4;
    uint8_t buffer[4] = {};
    EXPECT_EQ(m_sdk->zylusb_getPrinterInfo(1, buffer, &len), 0);
    uint8_t ids[128];
    // The listing returns 0 and marks all 128 entries with 0xFF.
    EXPECT_EQ(m_sdk->zylusb_listupPrinter(ids), 0);
    for (uint8_t id : ids) EXPECT_EQ(id, 0xFF);
}

TEST_F(Slots, StatusAllWithoutSlotMarksIdsUpToTheEndMarkAndNeverMoreThan128)
{
    struct Case {
        int ids;           // ids before the 0xFF end mark (-1: no end mark at all)
        int expected1501;  // entries that must read 1501
    };
    // Three cases: with no id before the end mark, nothing is written; with 3 ids, entries 0 to 2
    // get 1501; with no end mark at all, the 200 ids of 0x01 stop at 128 entries.
    for (Case c : {Case{0, 0}, Case{3, 3}, Case{-1, 128}}) {
        std::vector<uint8_t> ids(200, 0x01);
        if (c.ids >= 0) ids[c.ids] = 0xFF;
        // 0x7777 marks every result entry that must stay untouched.
        std::vector<uint16_t> results(200, 0x7777);
        EXPECT_EQ(m_sdk->zylusb_statusAll(ids.data(), results.data()), 0);
        for (int k = 0; k < 200; ++k)
            EXPECT_EQ(results[k], k < c.expected1501 ? 1501 : 0x7777) << "ids " << c.ids << " entry " << k;
    }
}

TEST_F(Slots, MakeThreadOutsideItsBoundsChangesNothing)
{
    // Sets 3 slots, so each refused call below must leave the count at 3.
    ASSERT_EQ(m_sdk->zylusb_MakeThread(3), 1);
    // 0x10001 travels as 1: only the low 16 bits count.
    for (uint32_t maxCount : {0u, 2u, 101u, 0x10001u}) {
        EXPECT_EQ(m_sdk->zylusb_MakeThread(maxCount), 0) << maxCount;
        EXPECT_EQ(attachCount(), Counts(0, 3)) << maxCount;
    }
}

TEST_F(Slots, MakeThreadWithTheCurrentCountAndAllObjectsOpensNothingMore)
{
    ASSERT_EQ(m_sdk->zylusb_MakeThread(2), 1);
    const int opened = m_sdk->fakeqor_openCalls();
    // MakeThread(2) already opened the printer once.
    EXPECT_EQ(opened, 1);
    // Repeating the same count, with all objects in place, opens no device again.
    EXPECT_EQ(m_sdk->zylusb_MakeThread(2), 1);
    EXPECT_EQ(m_sdk->fakeqor_openCalls(), opened);
}

TEST_F(Slots, MakeThreadWith100CreatesAndOpensEveryObject)
{
    EXPECT_EQ(m_sdk->zylusb_MakeThread(100), 1);
    EXPECT_EQ(attachCount(), Counts(0, 100));
    // Every slot has an opened object: a thread taking any slot works on it.
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    EXPECT_EQ(code, 0);
}

TEST_F(Slots, WithOneSlotAThreadThatNeverOpenedSharesSlotZero)
{
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    onOtherThread([&] {
        uint16_t c = 0;
        // This thread never opened, yet a query returns 0 with code 0, and status does not give
        // 1501: it works on slot zero's object.
        EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &c), 0);
        EXPECT_EQ(c, 0);
        c = 0;
        m_sdk->zylusb_status(&c);
        EXPECT_NE(c, 1501);
    });
}

TEST_F(Slots, WithSeveralSlotsAThreadWithoutOneGets1501)
{
    ASSERT_EQ(m_sdk->zylusb_MakeThread(2), 1);
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    onOtherThread([&] {
        uint16_t c = 0;
        // With two slots, a thread that has none gets 1501.
        EXPECT_EQ(m_sdk->zylusb_status(&c), 0);
        EXPECT_EQ(c, 1501);
        const uint8_t ids[] = {0, 0xFF};
        uint16_t results[2] = {7, 7};
        // Only the entry before the 0xFF end mark gets 1501; results[1] keeps its 7.
        EXPECT_EQ(m_sdk->zylusb_statusAll(ids, results), 0);
        EXPECT_EQ(results[0], 1501);
        EXPECT_EQ(results[1], 7);
        // The listing works through slot 0's object, whatever thread calls.
        uint8_t listed[128];
        EXPECT_EQ(m_sdk->zylusb_listupPrinter(listed), 1);
        EXPECT_EQ(listed[0], 0);
    });
}

TEST_F(Slots, ReleaseIsRefusedWhileASlotIsHeld)
{
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    // Refused with 1502 while this thread holds a slot; Counts(1, 1) shows one thread attached out
    // of one slot.
    EXPECT_EQ(m_sdk->zylusb_ReleaseThread(&code), 0);
    EXPECT_EQ(code, 1502);
    EXPECT_EQ(attachCount(), Counts(1, 1));
    // Close frees the thread's slot, leaving Counts(0, 1), and only then is the release accepted.
    m_sdk->zylusb_close();
    EXPECT_EQ(attachCount(), Counts(0, 1));
    EXPECT_EQ(m_sdk->zylusb_ReleaseThread(&code), 1);
    EXPECT_EQ(code, 0);
    // The objects are gone.
    EXPECT_EQ(m_sdk->zylusb_status(&code), 0);
    EXPECT_EQ(code, 1501);
}

TEST_F(Slots, AttachThreadCountAfterMakeThreadAndOneOpen)
{
    ASSERT_EQ(m_sdk->zylusb_MakeThread(3), 1);
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    // One thread attached out of three slots.
    EXPECT_EQ(attachCount(), Counts(1, 3));
}

TEST_F(Slots, TwoThreadsCloseInTurnAndTheLastOneReleasesEverything)
{
    ASSERT_EQ(m_sdk->zylusb_MakeThread(2), 1);
    // Handshake between the threads: 1 means the second thread has opened, 2 means the first has
    // closed.
    std::atomic<int> step{0};
    // Written inside the second thread, so its log file can be read after join.
    int secondTid = 0;
    std::thread second([&] {
        secondTid = threadId();
        uint16_t c = 0;
        EXPECT_EQ(m_sdk->zylusb_open(&c), 1);
        step = 1;
        while (step != 2) std::this_thread::yield();
        // The first thread's close left both objects alive.
        c = 0;
        m_sdk->zylusb_status(&c);
        EXPECT_NE(c, 1501);
        m_sdk->zylusb_close();
    });
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    while (step != 1) std::this_thread::yield();
    m_sdk->zylusb_close();
    // After the first close: one thread still attached out of two slots, so the objects stay.
    EXPECT_EQ(attachCount(), Counts(1, 2));
    step = 2;
    second.join();
    // After the last close, no thread is attached, the slot count is back to 1, and no device is
    // open.
    EXPECT_EQ(attachCount(), Counts(0, 1));
    EXPECT_EQ(m_sdk->fakeqor_openDevices(), 0);
    // The second close stopped the device-watch thread, logging the wait.
    const auto lines = logLinesWithoutTime(logFileOf(m_logDir, secondTid));
    // Up to the last four lines; min keeps the start from going past begin() when the log is
    // shorter.
    std::vector<std::string> tail(lines.end() - std::min<size_t>(lines.size(), 4), lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "< End...zylusb_ReleaseThread > result = 0 ] ",
                        "< Start...WaitForSingleObject > ] ",
                        "< End...WaitForSingleObject > ] ",
                        "< End...zylusb_close > ] ",
                    }));
}

TEST_F(Slots, ManyThreadsOpenWorkAndCloseAtOnce)
{
    // Four threads on four slots, one slot each.
    constexpr int kThreads = 4;
    ASSERT_EQ(m_sdk->zylusb_MakeThread(kThreads), 1);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    std::atomic<int> opened{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            uint16_t c = 0;
            if (m_sdk->zylusb_open(&c) != 1) ++failures;
            ++opened;
            while (opened != kThreads)  // nobody closes before all have opened
                std::this_thread::yield();
            for (int i = 0; i < 20; ++i) {
                c = 0;
                m_sdk->zylusb_status(&c);
                if (c == 1501) ++failures;
                uint16_t count = 0, max = 0;
                m_sdk->zylusb_AttachThreadCount(&count, &max);
                // While this thread holds its slot, count is at least 1, and the slot count must
                // stay kThreads.
                if (max != kThreads || count < 1) ++failures;
            }
            m_sdk->zylusb_close();
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // Once every thread has closed, the counts fall back to no thread attached and one slot.
    EXPECT_EQ(attachCount(), Counts(0, 1));
}

}  // namespace
