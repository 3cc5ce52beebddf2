// The object's send and receive workers live as long as the object: every
// exchange hands its transfers to the same two threads, a worker abandoned at
// a time-out is replaced by a fresh one for the next transfer, and closing
// the last slot leaves no thread behind. Through a copy of the SDK library
// built with short worker time-outs (1 s), on a virtual printer that can be
// told to swallow a command.

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "../support/thread_count.h"

#include "control_fixture.h"

namespace ctltest {
namespace {

using ztest::threadCount;

// Waits (at most 10 s) until the process has `expected` threads.
size_t settleThreadCount(size_t expected)
{
    return ztest::settleThreadCount(expected, std::chrono::milliseconds(10000));
}

// The worker numbers that this thread's log gives for `who`
// ("UsbSend" or "UsbRecv"), in order.
std::vector<long> workerNumbers(const std::string &logDir, const std::string &who)
{
    std::ifstream in(logDir + "/ZylUsbLog-" + std::to_string(::gettid()) + "-" + std::to_string(::getpid()) + ".txt");
    const std::string key = "< [" + who + "::_beginthreadex handle] > data = ";
    std::vector<long> numbers;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(key);
        if (at != std::string::npos) numbers.push_back(std::stol(line.substr(at + key.size())));
    }
    return numbers;
}

size_t countInLog(const std::string &logDir, const std::string &what)
{
    std::ifstream in(logDir + "/ZylUsbLog-" + std::to_string(::gettid()) + "-" + std::to_string(::getpid()) + ".txt");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    size_t n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
}

class Workers : public Printers {
protected:
    void SetUp() override
    {
        startPrinters({{'W', "WORKERS"}});
        m_threadsBeforeOpen = threadCount();
        openSdk();
    }

    // Lets the printer swallow the next command and checks that the status
    // exchange then fails with 2600 after its read time-out.
    void statusTimesOut()
    {
        ASSERT_EQ(printer(0).control("hang").rfind("ok", 0), 0u);
        uint16_t code = 0;
        EXPECT_EQ(zylusb_status(&code), 0);
        EXPECT_EQ(code, 2600);
    }

    size_t m_threadsBeforeOpen = 0;
};

TEST_F(Workers, AnAbandonedReceiveWorkerIsReplacedAndTenExchangesFollowOnTheSameObject)
{
    uint16_t code = 0xFFFF;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(zylusb_status(&code), 1);
        ASSERT_EQ(code, 0);
    }
    const size_t threadsWhileOpen = threadCount();
    const std::vector<long> sendBefore = workerNumbers(m_logDir, "UsbSend");
    const std::vector<long> recvBefore = workerNumbers(m_logDir, "UsbRecv");
    ASSERT_GE(recvBefore.size(), 3u);
    // One worker per direction served every exchange so far.
    EXPECT_EQ(std::set<long>(sendBefore.begin(), sendBefore.end()).size(), 1u);
    EXPECT_EQ(std::set<long>(recvBefore.begin(), recvBefore.end()).size(), 1u);
    EXPECT_NE(sendBefore.front(), recvBefore.front());

    statusTimesOut();
    EXPECT_EQ(countInLog(m_logDir, "< [UsbRecv::WaitForSingleObject] WAIT_TIMEOUT..."), 1u);

    // The printer answers again: ten exchanges on the same object succeed.
    for (int i = 0; i < 10; ++i) {
        code = 0xFFFF;
        ASSERT_EQ(zylusb_status(&code), 1) << "exchange " << i;
        ASSERT_EQ(code, 0) << "exchange " << i;
    }
    const std::vector<long> sendAfter = workerNumbers(m_logDir, "UsbSend");
    const std::vector<long> recvAfter = workerNumbers(m_logDir, "UsbRecv");
    ASSERT_EQ(recvAfter.size(), recvBefore.size() + 11);
    ASSERT_EQ(sendAfter.size(), sendBefore.size() + 11);
    // The read that timed out still ran on the old receive worker; the ten
    // after it on one fresh worker. The send worker never timed out and stayed.
    EXPECT_EQ(recvAfter[recvBefore.size()], recvBefore.front());
    const long fresh = recvAfter[recvBefore.size() + 1];
    EXPECT_NE(fresh, recvBefore.front());
    EXPECT_NE(fresh, sendBefore.front());
    for (size_t i = recvBefore.size() + 1; i < recvAfter.size(); ++i) EXPECT_EQ(recvAfter[i], fresh) << "read " << i;
    for (long n : sendAfter) EXPECT_EQ(n, sendBefore.front());
    EXPECT_EQ(countInLog(m_logDir, "WAIT_TIMEOUT..."), 1u);

    // The abandoned worker was told to give up; with its replacement the
    // process has as many threads as before the time-out.
    EXPECT_EQ(settleThreadCount(threadsWhileOpen), threadsWhileOpen);
}

// An exchange waits on the caller's thread for a short while, then on the
// worker for the rest of its time-out (1 s in this build): answers on either
// side of that handoff arrive; one later than the time-out is a 2600.
TEST_F(Workers, AnswersBeforeAndAfterTheHandoffToTheWorkerArriveAndOnlyALateOneTimesOut)
{
    struct Case {
        const char *delay;
        int ok;
        uint16_t code;
    };
    const Case cases[] = {
        {"delay 0", 1, 0}, {"delay 5", 1, 0}, {"delay 60", 1, 0}, {"delay 600", 1, 0}, {"delay 1500", 0, 2600},
    };
    const std::string ended = "< [UsbRecv::WaitForSingleObject] WAIT_OBJECT_0...";
    const size_t endedBefore = countInLog(m_logDir, ended);
    for (const Case &c : cases) {
        ASSERT_EQ(printer(0).control(c.delay).rfind("ok", 0), 0u);
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_status(&code), c.ok) << c.delay;
        EXPECT_EQ(code, c.code) << c.delay;
    }
    EXPECT_EQ(countInLog(m_logDir, "< [UsbRecv::WaitForSingleObject] WAIT_TIMEOUT..."), 1u);
    EXPECT_EQ(countInLog(m_logDir, ended), endedBefore + 4);
}

struct CloseCase {
    const char *name;
    bool timeOut;       // a read times out first (its worker is abandoned)
    const char *after;  // control command after that ("" for none)
};

class ClosingTheLastSlot : public Workers, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheLastSlot, LeavesNoThreadRunning)
{
    const CloseCase &c = GetParam();
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_status(&code), 1);
    EXPECT_GT(threadCount(), m_threadsBeforeOpen) << "the object's workers wait for work";
    if (c.timeOut) statusTimesOut();
    if (*c.after != '\0') {
        ASSERT_EQ(printer(0).control(c.after).rfind("ok", 0), 0u);
    }
    zylusb_close();
    m_opened = false;
    EXPECT_EQ(settleThreadCount(m_threadsBeforeOpen), m_threadsBeforeOpen);
}

INSTANTIATE_TEST_SUITE_P(Table, ClosingTheLastSlot,
                         ::testing::Values(CloseCase{"AfterExchanges", false, ""}, CloseCase{"AfterATimeOut", true, ""},
                                           CloseCase{"AfterATimeOutAndThePrinterGone", true, "unplug"}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ctltest
