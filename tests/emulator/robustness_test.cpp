// Malformed input on one connection: the printer answers with its error
// reply or drops and counts it, never crashes or hangs, and every other
// connection keeps working.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "raw_client.h"
#include "virtual_printer.h"

using namespace emutest;
using namespace std::chrono_literals;

namespace {

const Bytes kGetStatus = {0x01, 0x00, 0x00, 0x00};
constexpr size_t kPageBytes = size_t(1844) * 3 * 1240;

Bytes zeros(size_t n)
{
    return Bytes(n, 0);
}

class Robustness : public ::testing::Test {
protected:
    Robustness() : m_printer(options()) {}
    static zyltest::VirtualPrinterOptions options()
    {
        zyltest::VirtualPrinterOptions o;
        o.dataTimeoutMs = 1000;
        return o;
    }
    void SetUp() override
    {
        m_bystander = std::make_unique<Link>(m_printer.socketPath());
        ASSERT_TRUE(m_bystander->connected());
    }
    // The other connection is served as before.
    void expectBystanderServed()
    {
        EXPECT_EQ(head(m_bystander->exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
        EXPECT_EQ(m_bystander->exchange({0xFF, 0xC0, 0x01, 0x00, 0x42}), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x42}));
    }
    zyltest::VirtualPrinter m_printer;
    std::unique_ptr<Link> m_bystander;
};

TEST_F(Robustness, MalformedCommandsGetErrorRepliesAndAreCounted)
{
    Link bad(m_printer.socketPath());
    const Bytes cases[] = {
        {0x01},                          // shorter than a header
        {0x01, 0x00, 0x00},              // still short
        {0x01, 0x00, 0xFF, 0xFF},        // length field far too large
        {0x02, 0x40, 0x05, 0x00, 0x01},  // length field says 5, 1 sent
        {0x33, 0x33, 0x00, 0x00},        // no such command
    };
    for (const Bytes &c : cases) {
        SCOPED_TRACE(hex(c));
        Bytes reply = bad.exchange(c);
        ASSERT_EQ(reply.size(), 10u);
        EXPECT_EQ(reply[0], 2);
        expectBystanderServed();
    }
    EXPECT_EQ(m_printer.stat("protocol_errors"), 5);
}

TEST_F(Robustness, EmptyMessageIsCountedWithoutAnswer)
{
    Link bad(m_printer.socketPath());
    ASSERT_TRUE(bad.send(Bytes{}));
    EXPECT_TRUE(bad.silent(200));
    EXPECT_EQ(m_printer.stat("protocol_errors"), 1);
    EXPECT_EQ(head(bad.exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
}

TEST_F(Robustness, OverRunDataPhaseDropsTheJobAndIsNeverParsed)
{
    Link bad(m_printer.socketPath());
    ASSERT_EQ(bad.exchange(printCommand(4, 1, 1844, 1240, 0, 1, 0)), ack());
    size_t sent = 0;
    while (kPageBytes - sent > 4096) {
        ASSERT_TRUE(bad.send(zeros(4096)));
        sent += 4096;
    }
    // The last message runs over; its extra bytes are a Get Status that must
    // not be answered.
    Bytes last = zeros(kPageBytes - sent);
    last.insert(last.end(), kGetStatus.begin(), kGetStatus.end());
    ASSERT_TRUE(bad.send(last));
    EXPECT_TRUE(bad.silent(200));
    EXPECT_EQ(m_printer.stat("protocol_errors"), 1);
    EXPECT_EQ(m_printer.stat("pages"), 0);
    EXPECT_TRUE(m_printer.pages().empty());
    expectBystanderServed();
    EXPECT_EQ(payload(bad.exchange(kGetStatus))[32], 0) << "slot freed, back in command mode";
    // An over-run Update is dropped the same way.
    Bytes update = {0x04, 0xC0, 0x09, 0x00, 0x01, 0, 0, 0, 0, 0x10, 0, 0, 0};
    ASSERT_EQ(bad.exchange(update), ack());
    ASSERT_TRUE(bad.send(zeros(17)));
    EXPECT_TRUE(bad.silent(100));
    EXPECT_EQ(m_printer.stat("downloads"), 0);
    EXPECT_EQ(m_printer.stat("protocol_errors"), 2);
}

TEST_F(Robustness, ConnectionDroppedMidPage)
{
    {
        Link bad(m_printer.socketPath());
        ASSERT_EQ(bad.exchange(printCommand(6, 1, 1844, 1240, 0, 1, 0)), ack());
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(bad.send(zeros(4096)));
        EXPECT_EQ(payload(m_bystander->exchange(kGetStatus))[32], 1);
    }  // gone mid-page
    Bytes status;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
        std::this_thread::sleep_for(10ms);
        status = payload(m_bystander->exchange(kGetStatus));
    } while (status[32] != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(status[32], 0) << "slot freed";
    EXPECT_EQ(m_printer.stat("dropped"), 1);
    EXPECT_EQ(m_printer.stat("pages"), 0);
    expectBystanderServed();
}

TEST_F(Robustness, StalledDataPhaseTimesOut)
{
    Link slow(m_printer.socketPath());
    ASSERT_EQ(slow.exchange(printCommand(8, 1, 1844, 1240, 0, 1, 0)), ack());
    ASSERT_TRUE(slow.send(zeros(4096)));
    std::this_thread::sleep_for(2500ms);       // well past --data-timeout-ms 1000
    Bytes status = slow.exchange(kGetStatus);  // a command again, not data
    ASSERT_EQ(status.size(), 51u);
    EXPECT_EQ(status[42], 0);
    EXPECT_EQ(m_printer.stat("dropped"), 1);
    EXPECT_TRUE(m_printer.pages().empty());
}

TEST_F(Robustness, RandomGarbageLeavesThePrinterServing)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        Link bad(m_printer.socketPath());
        for (int i = 0; i < 300; ++i) {
            Bytes m(rng() % 40);
            for (uint8_t &b : m) b = uint8_t(rng());
            if (m.size() > 1 && rng() % 3 == 0) m[1] = uint8_t(0x40 * (rng() % 4));  // a real group
            if (!bad.send(m)) break;
        }
        expectBystanderServed();
    }
    // Answers to the garbage may still be queued for the closed connections;
    // the printer itself is alive and answers its control channel.
    EXPECT_EQ(m_printer.control("state").substr(0, 2), "ok");
    EXPECT_TRUE(m_printer.running());
}

TEST_F(Robustness, ClientThatDoesNotReadItsAnswersLosesNone)
{
    // Far more commands than the printer queues answers for, sent while
    // nobody reads: the printer stops reading that client instead of piling
    // up answers, then serves it in order once it reads.
    constexpr int kCommands = 20000;
    Link flood(m_printer.socketPath());
    std::thread sender([&] {
        for (int i = 0; i < kCommands; ++i)
            ASSERT_TRUE(flood.send({0xFF, 0xC0, 0x02, 0x00, uint8_t(i), uint8_t(i >> 8)}));
    });
    std::this_thread::sleep_for(300ms);
    expectBystanderServed();
    int received = 0;
    for (; received < kCommands; ++received) {
        Bytes reply = flood.receive(5000);
        ASSERT_EQ(reply.size(), 12u) << "answer " << received;
        ASSERT_EQ(reply[10], uint8_t(received));
        ASSERT_EQ(reply[11], uint8_t(received >> 8));
    }
    sender.join();
    EXPECT_EQ(received, kCommands);
}

TEST_F(Robustness, InterleavedCommandsAreCountedAndServed)
{
    Link a(m_printer.socketPath());
    EXPECT_EQ(head(m_bystander->exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
    EXPECT_EQ(m_printer.stat("interleaved"), 0);
    ASSERT_EQ(a.exchange(printCommand(2, 1, 1844, 1240, 0, 1, 0)), ack());
    ASSERT_TRUE(a.send(zeros(4096)));
    EXPECT_EQ(head(m_bystander->exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
    EXPECT_EQ(m_bystander->exchange({0x03, 0x40, 0x00, 0x00}), ack());
    EXPECT_EQ(m_printer.stat("interleaved"), 2);
    for (size_t sent = 4096; sent < kPageBytes; sent += 4096)
        ASSERT_TRUE(a.send(zeros(std::min<size_t>(4096, kPageBytes - sent))));
    EXPECT_EQ(payload(a.exchange(kGetStatus))[32], 0);
    EXPECT_EQ(head(m_bystander->exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
    EXPECT_EQ(m_printer.stat("interleaved"), 2) << "no phase open any more";
}

}  // namespace
