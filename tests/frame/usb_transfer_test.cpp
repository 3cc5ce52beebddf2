// Worker and direct transfers of UsbSend and UsbRecv over a SEQPACKET socket
// pair (one message per transfer), with 300 ms worker time-outs.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "transport/pipe_health.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

using namespace zyl;

namespace {

using Bytes = std::vector<uint8_t>;

// n bytes counting up from first and wrapping past 255: bytes(3) is {1, 2, 3}, and bytes(12, 0x40)
// runs from 0x40 to 0x4B.
Bytes bytes(size_t n, uint8_t first = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Runs UsbSend and UsbRecv on one LinkState whose read and write handles are both the host end of
// a socket pair, while the peer end plays the printer. SEQPACKET keeps message boundaries, so one
// send is one transfer.
class Transfer : public ::testing::Test {
public:
    void SetUp() override
    {
        // A log directory for each process, emptied before each test and named through
        // ZYLUSB_LOG_DIR, which is where logLines reads from.
        logDir = (std::filesystem::temp_directory_path() / ("zyltest-transfer-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(logDir);
        std::filesystem::create_directories(logDir);
        ::setenv("ZYLUSB_LOG_DIR", logDir.c_str(), 1);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        host = fds[0];
        peer = fds[1];
        // Reads and writes share the one host descriptor, the same one TearDown closes.
        state.m_hHandleWrite = host;
        state.m_hHandleRead = host;
    }
    void TearDown() override
    {
        // As in the library: a descriptor that an abandoned worker may still
        // use (a transfer on it timed out) is never closed, so the worker can
        // never meet a closed or reused descriptor.
        const bool abandoned = pipeHealth().writePipeDead.load() != 0 || pipeHealth().readPipeDead.load() != 0;
        if (!abandoned) ::close(host);
        if (peer >= 0) ::close(peer);
    }

    // ASSERT inside a void helper ends only this helper; the test checks the effects afterwards.
    void peerSends(const Bytes &b) { ASSERT_EQ(::send(peer, b.data(), b.size(), 0), static_cast<ssize_t>(b.size())); }
    // After the peer is closed, reads on host see the connection end. Setting -1 keeps TearDown
    // from closing it again.
    void peerHangsUp()
    {
        ::close(peer);
        peer = -1;
    }
    // Takes at most one waiting message without blocking; it returns empty when nothing is waiting
    // or on error.
    Bytes peerReceives()
    {
        Bytes b(4096);
        ssize_t n = ::recv(peer, b.data(), b.size(), MSG_DONTWAIT);
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return b;
    }

    // This thread's log lines without their time stamps.
    std::vector<std::string> logLines()
    {
        // Same name as logFileOf: thread id and process id. A leading '[' marks a time stamp, and
        // its first 26 characters are cut.
        std::ifstream in(logDir + "/ZylUsbLog-" + std::to_string(::gettid()) + "-" + std::to_string(::getpid()) +
                         ".txt");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line.size() > 26 && line[0] == '[' ? line.substr(26) : line);
        return lines;
    }
    // Counts log lines that begin with prefix; rfind at 0 tests only the start.
    size_t countLines(const std::string &prefix)
    {
        size_t n = 0;
        for (const auto &l : logLines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // Declared before send and recv because members are built in declaration order, and both take
    // this state by reference.
    LinkState state;
    UsbSend send{state};
    UsbRecv recv{state};
    int host = -1;
    int peer = -1;
    std::string logDir;
};

// ---- worker reads ---------------------------------------------------------------

struct ReceiveCase {
    // peer runs before the read, so any answer is already waiting; destSize is the capacity passed
    // to Receive.
    const char *name;
    std::function<void(Transfer &)> peer;  // what the printer does
    uint32_t destSize;
    int ok;
    uint32_t length;
    uint16_t code;
};

class WorkerReceive : public Transfer, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(WorkerReceive, DeliversOneTransferBoundedByTheDestination)
{
    const ReceiveCase &c = GetParam();
    c.peer(*this);
    // 400 bytes of 0xEE, more than any destSize, so a write past the capacity shows.
    Bytes dest(400, 0xEE);
    // 0xDEAD shows whether length and code were written; on failure length must read 0.
    uint32_t length = 0xDEAD;
    uint16_t code = 0xDEAD;
    EXPECT_EQ(recv.Receive(dest.data(), c.destSize, &length, &code), c.ok);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(code, c.code);
    if (c.ok) {
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + c.length), bytes(c.length));
    }
    // A failed read must leave every destination byte untouched.
    for (size_t i = c.ok ? c.length : 0; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << "byte " << i << " written";
}

// 300 bytes fit a 300-byte destination but fail a 260-byte one with 2600 and nothing written.
// NoAnswer waits out the worker time-out, and PrinterGone sees the closed peer.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkerReceive,
    ::testing::Values(ReceiveCase{"Response", [](Transfer &fx) { fx.peerSends(bytes(10)); }, 260, 1, 10, 0},
                      ReceiveCase{"LongestWorkerRead", [](Transfer &fx) { fx.peerSends(bytes(300)); }, 300, 1, 300, 0},
                      ReceiveCase{"LongerThanTheDestination", [](Transfer &fx) { fx.peerSends(bytes(300)); }, 260, 0, 0,
                                  2600},
                      ReceiveCase{"NoAnswer", [](Transfer &) {}, 260, 0, 0, 2600},
                      ReceiveCase{"PrinterGone", [](Transfer &fx) { fx.peerHangsUp(); }, 260, 0, 0, 2600}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(Transfer, ATimedOutReadMarksTheReadPipeDeadAndTheLateAnswerGoesToTheNextRead)
{
    Bytes dest(260);
    uint16_t code = 0;
    // Nothing was sent, so the worker read times out with 2600 and marks the read pipe dead.
    EXPECT_EQ(recv.Receive(dest.data(), 260, nullptr, &code), 0);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(pipeHealth().readPipeDead.load(), 1);
    EXPECT_EQ(countLines("< [UsbRecv::WaitForSingleObject] WAIT_TIMEOUT..."), 1u);
    // The count is taken before the late answer, so the read after it can be checked to add none.
    const size_t receiveLogs = countLines("< Receive Message");

    // The abandoned worker took nothing: the late answer is the next read's.
    peerSends(bytes(12, 0x40));
    uint32_t length = 0;
    // The timed-out worker consumed nothing, so the next read gets the 12 bytes from 0x40.
    EXPECT_EQ(recv.Receive(dest.data(), 260, &length, nullptr), 1);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + length), bytes(12, 0x40));
    // With the read pipe dead, worker reads log no received bytes any more.
    EXPECT_EQ(countLines("< Receive Message"), receiveLogs);
}

TEST_F(Transfer, AFailedReadAfterAGoodOneNeverDeliversTheEarlierResponse)
{
    peerSends(bytes(10));
    Bytes dest(260, 0);
    uint32_t length = 0;
    ASSERT_EQ(recv.Receive(dest.data(), 260, &length, nullptr), 1);
    peerHangsUp();
    uint16_t code = 0;
    // The second read must report length 0 and 2600 instead of handing back the 10 bytes from the
    // first read.
    EXPECT_EQ(recv.Receive(dest.data(), 260, &length, &code), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(code, 2600);
}

// ---- worker writes ----------------------------------------------------------------

TEST_F(Transfer, AWorkerWriteIsLoggedBeforeItIsSentThenItsOutcome)
{
    // Sent through the worker path; the log lines below name the command and dump its bytes.
    const Bytes packet = {0x01, 0x00, 0x00, 0x00};
    uint32_t written = 0;
    uint16_t code = 0xDEAD;
    ASSERT_EQ(send.Send(packet.data(), 4, &written, &code), 1);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(peerReceives(), packet);
    const auto lines = logLines();
    // The send entry began the file, so it has no header.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "< Send Command > Get Status Command] ");
    EXPECT_EQ(lines[1], "01 00 00 00 ");
    // The write handle line shows the host descriptor number itself.
    EXPECT_EQ(lines[2], "< [UsbSend::m_hHandleWrite] > data = " + std::to_string(host) + " ] ");
    // The worker handle differs on each run, so only its prefix is checked.
    EXPECT_EQ(lines[3].rfind("< [UsbSend::_beginthreadex handle] > data = ", 0), 0u);
    EXPECT_EQ(lines[4], "< [UsbSend::WaitForSingleObject] WAIT_OBJECT_0... > ] ");
}

TEST_F(Transfer, WritesOfNothingFailInAllThreeWays)
{
    const uint8_t one = 1;
    // Pointers to the three send methods, which share one signature.
    for (auto op : {&UsbSend::Send, &UsbSend::SendDirect, &UsbSend::SendData}) {
        uint16_t code = 0;
        uint32_t written = 7;
        // A length of zero returns 0, code 2600, and sets written to 0.
        EXPECT_EQ((send.*op)(&one, 0, &written, &code), 0);
        EXPECT_EQ(code, 2600);
        EXPECT_EQ(written, 0u);
        // Null data with null out-pointers must still just return 0.
        EXPECT_EQ((send.*op)(nullptr, 4, nullptr, nullptr), 0);
    }
}

TEST_F(Transfer, AWriteThePrinterNeverTakesTimesOutAndMarksTheWritePipeDead)
{
    // Fill the connection until the printer side can take no more.
    int small = 4096;
    ::setsockopt(host, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // SO_SNDBUF is cut to 4096 just above, so few 1 KiB messages fill the connection.
    const Bytes filler(1024, 0x55);
    // Non-blocking sends stop once the buffer is full, so the next blocking write stays stuck.
    while (::send(host, filler.data(), filler.size(), MSG_DONTWAIT) > 0) {}
    const Bytes packet = {0x03, 0x40, 0x00, 0x00};
    uint16_t code = 0;
    // The worker's write cannot go out; after the time-out Send returns 0 with 2600 and the write
    // pipe is marked dead.
    EXPECT_EQ(send.Send(packet.data(), 4, nullptr, &code), 0);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(pipeHealth().writePipeDead.load(), 1);
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    // The first line names the command, and the last one records the time-out.
    EXPECT_EQ(lines[0], "< Send Command > Flash LED Command] ");
    EXPECT_EQ(lines.back(), "< [UsbSend::WaitForSingleObject] WAIT_TIMEOUT... > ] ");
}

TEST_F(Transfer, AnAbandonedSendWorkerNeverWritesAndTheNextWriteGetsAFreshOne)
{
    int small = 4096;
    ::setsockopt(host, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const Bytes filler(1024, 0x55);
    // Counts the queued messages so the peer drains exactly those.
    size_t queued = 0;
    while (::send(host, filler.data(), filler.size(), MSG_DONTWAIT) > 0) ++queued;
    const Bytes blink = {0x03, 0x40, 0x00, 0x00};
    uint16_t code = 0;
    ASSERT_EQ(send.Send(blink.data(), 4, nullptr, &code), 0);  // times out: the connection is full
    ASSERT_EQ(code, 2600);

    // The printer takes everything queued; the packet of the abandoned write
    // is not among it, and the next write goes out on a fresh worker.
    for (size_t i = 0; i < queued; ++i) ASSERT_EQ(peerReceives(), filler) << "message " << i;
    const Bytes status = {0x01, 0x00, 0x00, 0x00};
    uint32_t written = 0;
    // With room again, a new send succeeds.
    ASSERT_EQ(send.Send(status.data(), 4, &written, nullptr), 1);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(peerReceives(), status);
    // Nothing came after the status packet, so the abandoned blink packet was never written.
    EXPECT_EQ(peerReceives(), Bytes()) << "nothing else arrived";

    std::vector<std::string> handles;
    for (const auto &l : logLines())
        if (l.rfind("< [UsbSend::_beginthreadex handle] > data = ", 0) == 0) handles.push_back(l);
    // Two different handle lines: the worker that timed out and the fresh one for the next write.
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_NE(handles[0], handles[1]);
}

TEST_F(Transfer, EveryExchangeRunsOnTheObjectsTwoWorkers)
{
    const Bytes packet = {0x01, 0x00, 0x00, 0x00};
    Bytes dest(260);
    // Five send-and-receive rounds, each answer starting at a different byte, so a stale answer
    // would fail the comparison.
    for (uint8_t i = 0; i < 5; ++i) {
        ASSERT_EQ(send.Send(packet.data(), 4, nullptr, nullptr), 1);
        ASSERT_EQ(peerReceives(), packet);
        peerSends(bytes(20, i));
        uint32_t length = 0;
        ASSERT_EQ(recv.Receive(dest.data(), 260, &length, nullptr), 1);
        ASSERT_EQ(Bytes(dest.begin(), dest.begin() + length), bytes(20, i));
    }
    // A set holds each distinct handle line once, so a size of 1 means every round reused the same
    // worker.
    std::set<std::string> sendWorkers, recvWorkers;
    for (const auto &l : logLines()) {
        if (l.rfind("< [UsbSend::_beginthreadex handle]", 0) == 0) sendWorkers.insert(l);
        if (l.rfind("< [UsbRecv::_beginthreadex handle]", 0) == 0) recvWorkers.insert(l);
    }
    EXPECT_EQ(sendWorkers.size(), 1u);
    EXPECT_EQ(recvWorkers.size(), 1u);
}

// ---- direct transfers ---------------------------------------------------------------

struct DirectCase {
    const char *name;
    size_t sent;  // bytes of the printer's transfer (SIZE_MAX: it hangs up)
    uint32_t destSize;
    int ok;
    uint32_t length;
    uint16_t code;
};

class DirectReceive : public Transfer, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectReceive, ReadsOneTransferOnTheCallersThread)
{
    const DirectCase &c = GetParam();
    // SIZE_MAX means the peer hangs up instead of sending.
    if (c.sent == SIZE_MAX)
        peerHangsUp();
    else
        peerSends(bytes(c.sent));
    // 600 bytes, more than the largest destSize of 512, so any overrun shows.
    Bytes dest(600, 0xEE);
    uint32_t length = 0xDEAD;
    uint16_t code = 0xDEAD;
    EXPECT_EQ(recv.ReceiveDirect(dest.data(), c.destSize, &length, &code), c.ok);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(code, c.code);
    for (size_t i = c.ok ? c.length : 0; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << "byte " << i << " written";
}

// A zero-length message succeeds with length 0. 512 bytes fit a 512-byte destination but fail a
// 260-byte one with nothing written.
INSTANTIATE_TEST_SUITE_P(Table, DirectReceive,
                         ::testing::Values(DirectCase{"Response", 100, 260, 1, 100, 0},
                                           DirectCase{"ZeroLengthTransfer", 0, 260, 1, 0, 0},
                                           DirectCase{"LongestDirectRead", 512, 512, 1, 512, 0},
                                           DirectCase{"LongerThanTheDestination", 512, 260, 0, 0, 2600},
                                           DirectCase{"PrinterGone", SIZE_MAX, 260, 0, 0, 2600}),
                         [](const auto &p) { return std::string(p.param.name); });

// transfer is the whole message the peer sends, header included; payload is the expected delivered
// length.
struct BlockCase {
    const char *name;
    bool toneCurve;  // else a debug-log block
    Bytes transfer;
    int ok;
    uint32_t payload;
    uint16_t code;
};

class Blocks : public Transfer, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Blocks, DeliverThePayloadAndCheckTheAnnouncedLength)
{
    const BlockCase &c = GetParam();
    peerSends(c.transfer);
    // 8 bytes, but a capacity of 4 is passed, so bytes 4 to 7 catch a write past the capacity.
    Bytes dest(8, 0xEE);
    uint32_t length = 0xDEAD;
    uint16_t code = 0xDEAD;
    const int ok = c.toneCurve ? recv.ReceiveToneCurveBlock(dest.data(), 4, &length, &code)
                               : recv.ReceiveLogBlock(dest.data(), 4, &length, &code);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(length, c.payload);
    EXPECT_EQ(code, c.code);
    // A tone-curve transfer has 2 header bytes and a log block has 1; the announced length is the
    // last header byte.
    const size_t header = c.toneCurve ? 2 : 1;
    if (c.ok) {
        EXPECT_EQ(Bytes(dest.begin(), dest.begin() + c.payload), Bytes(c.transfer.begin() + header, c.transfer.end()));
    }
    for (size_t i = c.ok ? c.payload : 0; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << "byte " << i << " written";
}

// {0x00, 3, 7, 8, 9} announces 3 and carries 3. Announcing 9 over 3 bytes delivers the 3 with ok 1
// but code 2600. A lone 0x00 lacks the length byte and fails. Five payload bytes exceed the
// capacity of 4 and fail with nothing written. Log blocks follow the same rule with one header
// byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Blocks,
    ::testing::Values(BlockCase{"ToneCurve", true, {0x00, 3, 7, 8, 9}, 1, 3, 0},
                      BlockCase{"ToneCurveWrongLength", true, {0x00, 9, 7, 8, 9}, 1, 3, 2600},
                      BlockCase{"ToneCurveHeaderOnly", true, {0x00, 0}, 1, 0, 0},
                      BlockCase{"ToneCurveWithoutHeader", true, {0x00}, 0, 0, 2600},
                      BlockCase{"ToneCurveLongerThanTheDestination", true, {0x00, 5, 1, 2, 3, 4, 5}, 0, 0, 2600},
                      BlockCase{"LogBlock", false, {3, 7, 8, 9}, 1, 3, 0},
                      BlockCase{"LogBlockWrongLength", false, {1, 7, 8, 9}, 1, 3, 2600}),
    [](const auto &p) { return std::string(p.param.name); });

}  // namespace
