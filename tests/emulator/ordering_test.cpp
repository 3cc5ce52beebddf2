// Order across connections: data that one connection queued before another
// connection's command is consumed before that command is served, however the
// daemon's loop happens to pick up its connections.
//
// The race is made deterministic by stopping the daemon (SIGSTOP): connection
// A queues the rest of its data phase in more small messages than the daemon
// reads from one connection in a row, then connection B sends a command, and
// only then does the daemon run again. Both are readable in the same turn of
// its loop; B's command must still see A's phase finished.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "raw_client.h"
#include "sha256.h"
#include "virtual_printer.h"

using namespace emutest;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kWidth = 1844, kHeight = 1240;
constexpr size_t kPageBytes = size_t(kWidth) * 3 * kHeight;
// Bytes of A's phase sent while the daemon is stopped, and their message size:
// 96 messages, well over what the daemon reads from one connection at a time.
constexpr size_t kHeldBytes = 1536;
constexpr size_t kHeldPiece = 16;

const Bytes kGetStatus = {0x01, 0x00, 0x00, 0x00};

Bytes update(uint8_t target, uint32_t length)
{
    Bytes p = {0x04, 0xC0, 0x09, 0x00, target, 0, 0, 0, 0};
    Bytes l = le32Bytes(length);
    p.insert(p.end(), l.begin(), l.end());
    return p;
}

// Firmware image whose last 64 bytes carry a "ZYLFWINF" record (main, 9.7).
Bytes firmwareImage(size_t size)
{
    Bytes image(size, 0x3C);
    std::memcpy(image.data() + size - 64, "ZYLFWINFMAIN    ORDER TEST      2026/12/12\x09\x07", 44);
    return image;
}

std::string procField(int pid, const char *file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The daemon, stopped for as long as this lives. It is stopped once its loop
// waits in epoll, that is when it has read everything sent so far (so that a
// sender never blocks on a full socket while it is stopped), and the kernel
// must report it stopped before anything more is sent.
class Paused {
public:
    explicit Paused(int pid) : m_pid(pid)
    {
        auto idle = std::chrono::steady_clock::now() + 10s;
        while (!inEpollWait()) {
            if (std::chrono::steady_clock::now() > idle) return;  // stopped() stays false
            std::this_thread::sleep_for(1ms);
        }
        if (::kill(m_pid, SIGSTOP) != 0) return;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (state() != 'T' && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        m_stopped = state() == 'T';
    }
    ~Paused() { ::kill(m_pid, SIGCONT); }
    Paused(const Paused &) = delete;
    Paused &operator=(const Paused &) = delete;
    // False when the daemon did not come to rest or did not stop; then the
    // test must not go on (a sender could block on a stopped daemon).
    bool stopped() const { return m_stopped; }

private:
    bool inEpollWait() const
    {
        std::string wchan = procField(m_pid, "wchan");
        return wchan.find("epoll") != std::string::npos || wchan.find("ep_poll") != std::string::npos;
    }
    // The state letter of /proc/<pid>/stat (after the parenthesised name).
    char state() const
    {
        std::string line = procField(m_pid, "stat");
        size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    }
    int m_pid;
    bool m_stopped = false;
};

struct PhaseCase {
    const char *name;
    Bytes open;      // the command that opens A's phase
    Bytes data;      // everything the phase carries
    Bytes question;  // B's command
    // Checks B's answer: it must show A's phase already complete.
    std::function<void(const Bytes &answer)> expectAfterPhase;
    // Checks that the printer kept A's data whole and in order (none: B's
    // answer shows it already).
    std::function<void(zyltest::VirtualPrinter &printer, Link &a, const Bytes &data)> expectDataKept;
};

void expectCurveKept(zyltest::VirtualPrinter &, Link &a, const Bytes &data)
{
    ASSERT_EQ(payload(a.exchange({0x05, 0x40, 0x01, 0x00, 0x01})), (Bytes{0x00, 0x06}));
    Bytes back;
    for (int i = 0; i < 8; ++i) {
        Bytes block = a.receive();
        ASSERT_EQ(block.size(), 194u);
        back.insert(back.end(), block.begin() + 2, block.end());
    }
    EXPECT_TRUE(back == data) << "the curve read back differs from the one sent";
}

void expectPageKept(zyltest::VirtualPrinter &printer, Link &, const Bytes &data)
{
    auto pages = printer.waitForPages(1, 20s);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].json.at("sha256"), zylemu::Sha256::hex(data.data(), data.size()));
}

void PrintTo(const PhaseCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<PhaseCase> phaseCases()
{
    Bytes curve(1536);
    for (size_t i = 0; i < curve.size(); ++i) curve[i] = uint8_t(i * 7 + 3);
    Bytes page(kPageBytes);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i % 251);
    return {
        {"ToneCurve", update(3, 1536), curve, kGetStatus,
         [](const Bytes &answer) {
             ASSERT_EQ(head(answer), header(1, 0, 0, 0, 0, 41));
             EXPECT_EQ(payload(answer)[40], 1) << "the custom tone curve is loaded";
         },
         expectCurveKept},
        {"FirmwareUpdate",
         update(1, 4096),
         firmwareImage(4096),
         {0x03, 0xC0, 0x01, 0x00, 2},
         [](const Bytes &answer) {
             Bytes p = payload(answer);
             ASSERT_EQ(p.size(), 38u);
             EXPECT_EQ(std::string(p.begin(), p.begin() + 8), "MAIN    ");
             EXPECT_EQ(p[34], 9) << "the new firmware record is in place";
             EXPECT_EQ(p[35], 7);
         },
         nullptr},
        {"Page", printCommand(3, 1, kWidth, kHeight, 0, 1, 0), page, kGetStatus,
         [](const Bytes &answer) {
             ASSERT_EQ(head(answer), header(1, 0, 0, 0, 0, 41));
             Bytes p = payload(answer);
             EXPECT_EQ(p[24], 3);
             EXPECT_EQ(p[32], 0) << "job 3 is no longer receiving (printed at once)";
         },
         expectPageKept},
    };
}

class Ordering : public testing::TestWithParam<PhaseCase> {};

TEST_P(Ordering, DataQueuedBeforeAnotherConnectionsCommandIsConsumedFirst)
{
    const PhaseCase &c = GetParam();
    zyltest::VirtualPrinter printer;
    Link a(printer.socketPath());
    Link b(printer.socketPath());
    ASSERT_EQ(head(b.exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));  // B is known to the printer
    ASSERT_EQ(a.exchange(c.open), ack());
    const size_t held = c.data.size() - kHeldBytes;
    for (size_t pos = 0; pos < held; pos += 4096)
        ASSERT_TRUE(a.send(Bytes(c.data.begin() + long(pos), c.data.begin() + long(std::min(held, pos + 4096)))));
    {
        Paused paused(printer.pid());
        ASSERT_TRUE(paused.stopped()) << "the daemon did not come to rest and stop";
        // A finishes its phase, then (as a host does once it has released
        // the printer's mutex) B asks something.
        for (size_t pos = held; pos < c.data.size(); pos += kHeldPiece)
            ASSERT_TRUE(a.send(Bytes(c.data.begin() + long(pos), c.data.begin() + long(pos + kHeldPiece))));
        ASSERT_TRUE(b.send(c.question));
    }
    bool timedOut = false;
    Bytes answer = b.receive(10000, &timedOut);
    ASSERT_FALSE(timedOut) << "B got no answer";
    c.expectAfterPhase(answer);
    EXPECT_EQ(printer.stat("interleaved"), 0);
    EXPECT_EQ(printer.stat("protocol_errors"), 0);
    EXPECT_EQ(printer.stat("dropped"), 0);
    EXPECT_TRUE(a.silent(100)) << "data gets no answer";
    if (c.expectDataKept) c.expectDataKept(printer, a, c.data);
}

INSTANTIATE_TEST_SUITE_P(Phases, Ordering, testing::ValuesIn(phaseCases()),
                         [](const testing::TestParamInfo<PhaseCase> &param) { return std::string(param.param.name); });

// A command that arrives while another connection's phase is open and nothing
// of that phase is waiting is a real interleaving: it is still counted, and
// waiting for more data does not hold it up.
TEST(OrderingLimits, CommandDuringAnOpenPhaseWithNothingQueuedIsCountedAndServed)
{
    zyltest::VirtualPrinter printer;
    Link a(printer.socketPath());
    Link b(printer.socketPath());
    ASSERT_EQ(a.exchange(update(3, 1536)), ack());
    ASSERT_TRUE(a.send(Bytes(512, 0x11)));
    {
        Paused paused(printer.pid());
        ASSERT_TRUE(paused.stopped()) << "the daemon did not come to rest and stop";
        ASSERT_TRUE(a.send(Bytes(512, 0x22)));
        ASSERT_TRUE(b.send(kGetStatus));
    }
    bool timedOut = false;
    Bytes answer = b.receive(10000, &timedOut);
    ASSERT_FALSE(timedOut) << "B waits for data that is not coming";
    EXPECT_EQ(payload(answer)[40], 0) << "the curve is not complete yet";
    EXPECT_EQ(printer.stat("interleaved"), 1);
    ASSERT_TRUE(a.send(Bytes(512, 0x33)));
    EXPECT_EQ(payload(a.exchange(kGetStatus))[40], 1);
    Bytes expected(512, 0x11);
    expected.insert(expected.end(), 512, 0x22);
    expected.insert(expected.end(), 512, 0x33);
    expectCurveKept(printer, a, expected);
    EXPECT_EQ(printer.stat("interleaved"), 1);
    EXPECT_EQ(printer.stat("dropped"), 0);
}

}  // namespace
