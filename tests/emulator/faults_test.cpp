// Fault injections of the control channel, each seen from a raw connection.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "raw_client.h"
#include "virtual_printer.h"

using namespace emutest;
using namespace std::chrono_literals;

namespace {

const Bytes kGetStatus = {0x01, 0x00, 0x00, 0x00};
// Command 3 in group 0x40 with no parameters. It is answered by a bare ack and counted in the
// "led" statistic.
const Bytes kFlashLed = {0x03, 0x40, 0x00, 0x00};

class Faults : public ::testing::Test {
protected:
    // Each test gets a fresh daemon and one connected link before its body runs.
    void SetUp() override
    {
        m_link = std::make_unique<Link>(m_printer.socketPath());
        ASSERT_TRUE(m_link->connected());
    }
    zyltest::VirtualPrinter m_printer;
    // Declared after m_printer, so the link is destroyed, and closed, before the daemon.
    std::unique_ptr<Link> m_link;
};

TEST_F(Faults, OneShotResponseFaults)
{
    // One one-shot fault each. "short" gives 50 bytes, one under the normal 51-byte status. The
    // sizes of "oversize" pad the reply and keep its header. "reply 17 6 5" gives errorReply(0x11,
    // 6, 5), since 17 is 0x11.
    struct Case {
        const char *control;
        Bytes request;
        size_t size;  // size of the altered response
        Bytes head;   // its first bytes
    } cases[] = {
        {"short", kGetStatus, 50, header(1, 0, 0, 0, 0, 41)},
        {"oversize 64", kGetStatus, 64, header(1, 0, 0, 0, 0, 41)},
        {"oversize 30", kFlashLed, 30, ack()},
        {"empty", kGetStatus, 0, {}},
        {"reply 3", kGetStatus, 10, errorReply(0x03)},
        {"reply 17 6 5", kFlashLed, 10, errorReply(0x11, 6, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        // Only the "ok" prefix is checked, because the text after it varies from fault to fault.
        ASSERT_EQ(m_printer.control(c.control).substr(0, 2), "ok");
        Bytes got = m_link->exchange(c.request);
        EXPECT_EQ(got.size(), c.size);
        EXPECT_EQ(hex(head(got)), hex(c.head));
        // Used up: the next exchange is normal again.
        EXPECT_EQ(head(m_link->exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
    }
}

TEST_F(Faults, ReplyFaultRefusesTheCommandItAnswers)
{
    // 33 is 0x21, the code that errorReply carries below.
    ASSERT_EQ(m_printer.control("reply 33"), "ok");
    EXPECT_EQ(m_link->exchange(printCommand(1, 1, 1844, 1240, 0, 1, 0)), errorReply(0x21));
    // No data phase was opened: the next message is a command.
    EXPECT_EQ(head(m_link->exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
    EXPECT_EQ(m_printer.control("jobs").find("state:1"), std::string::npos);
}

TEST_F(Faults, HangSwallowsOneCommand)
{
    ASSERT_EQ(m_printer.control("hang").substr(0, 2), "ok");
    ASSERT_TRUE(m_link->send(kFlashLed));
    // No reply may arrive within the silence window.
    EXPECT_TRUE(m_link->silent(300));
    EXPECT_EQ(m_printer.stat("led"), 0) << "the swallowed command is not executed";
    // Only one command is swallowed; the next is executed and acknowledged.
    EXPECT_EQ(m_link->exchange(kFlashLed), ack());
    EXPECT_EQ(m_printer.stat("led"), 1);
}

TEST_F(Faults, DelayHoldsEveryAnswer)
{
    // The reply echoes the delay value.
    ASSERT_EQ(m_printer.control("delay 400"), "ok 400");
    ASSERT_TRUE(m_link->send(kGetStatus));
    ASSERT_TRUE(m_link->send(kFlashLed));
    // 150 is well under the 400 delay, so no answer may have arrived yet.
    EXPECT_TRUE(m_link->silent(150)) << "answered before the delay";
    // 51 bytes: the 10-byte header plus the 41-byte status payload.
    EXPECT_EQ(m_link->receive(5000).size(), 51u);
    EXPECT_EQ(m_link->receive(5000), ack()) << "answers keep their order";
    // Unlike the one-shot faults, the delay stays on until it is set back to 0.
    ASSERT_EQ(m_printer.control("delay 0"), "ok 0");
    EXPECT_EQ(m_link->exchange(kFlashLed), ack());
}

TEST_F(Faults, BadBlockOnToneCurveAndDebugLog)
{
    ASSERT_EQ(m_printer.control("badblock"), "ok");
    ASSERT_EQ(payload(m_link->exchange({0x05, 0x40, 0x01, 0x00, 0x01})), (Bytes{0x00, 0x06}));
    Bytes first = m_link->receive();
    // 194 = 2 leading bytes + 192 data bytes.
    EXPECT_EQ(first.size(), 194u);
    EXPECT_EQ(first[1], 193) << "length byte one higher than the payload";
    // Only the first block is altered; the other seven announce 192.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(m_link->receive()[1], 192);

    ASSERT_EQ(m_printer.control("badblock"), "ok");
    // "hello" plus its NUL is 6 bytes.
    ASSERT_EQ(m_printer.control("debuglog hello"), "ok 6 bytes");
    Bytes block = m_link->receive();
    // Debug-log blocks carry their length at byte 0, so the fault makes it 7 for a 6-byte payload.
    EXPECT_EQ(hex(block), hex({7, 'h', 'e', 'l', 'l', 'o', 0}));
}

TEST_F(Faults, DebugLogGoesToTheLastActiveConnectionInBlocks)
{
    Link other(m_printer.socketPath());
    // This exchange makes other the most recently active connection.
    ASSERT_EQ(other.exchange(kFlashLed), ack());
    std::string text(130, 'x');
    text[0] = 'A';
    // 130 characters plus the NUL make 131 bytes.
    ASSERT_EQ(m_printer.control("debuglog " + text), "ok 131 bytes");
    Bytes all;
    std::vector<size_t> sizes;
    // Collects blocks until the data ends with the NUL terminator.
    while (all.empty() || all.back() != 0) {
        Bytes block = other.receive(2000);
        ASSERT_FALSE(block.empty());
        ASSERT_EQ(block[0], block.size() - 1) << "block length byte";
        ASSERT_LE(block[0], 63);
        sizes.push_back(block[0]);
        all.insert(all.end(), block.begin() + 1, block.end());
    }
    // 131 bytes cut into blocks of at most 63: 63 + 63 + 5.
    EXPECT_EQ(sizes, (std::vector<size_t>{63, 63, 5}));
    EXPECT_EQ(std::string(all.begin(), all.end() - 1), text);
    EXPECT_TRUE(m_link->silent(100)) << "only the most recently active connection gets the log";
}

TEST_F(Faults, DebugLogWithoutAConnection)
{
    zyltest::VirtualPrinterOptions options;
    options.serial = "ZV000002";
    options.deviceDir = m_printer.deviceDir();
    // Shares the device directory under a different serial, but no link is ever opened to it.
    zyltest::VirtualPrinter lonely(options);
    EXPECT_EQ(lonely.control("debuglog hi"), "error no connection");
}

TEST_F(Faults, UnplugAndReplug)
{
    EXPECT_EQ(m_printer.control("unplug"), "ok unplugged");
    EXPECT_FALSE(std::filesystem::exists(m_printer.socketPath()));
    EXPECT_TRUE(m_link->peerClosed()) << "every connection is closed";
    // With the socket removed, a new connection must fail.
    Link refused(m_printer.socketPath());
    EXPECT_FALSE(refused.connected());
    EXPECT_EQ(m_printer.control("replug"), "ok plugged in");
    EXPECT_TRUE(std::filesystem::exists(m_printer.socketPath()));
    Link again(m_printer.socketPath());
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(head(again.exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41));
}

TEST_F(Faults, ControlCommandsRefuseBadArguments)
{
    // Each entry must be refused with a reply starting "error ". "reply 256" does not fit the
    // one-byte code that "reply 33" sets, and "" is an empty command.
    const char *bad[] = {"state error 6",
                         "state init 8",
                         "state busy z",
                         "state sleeping",
                         "media 10x15",
                         "remaining -1",
                         "delay x",
                         "oversize 0",
                         "reply",
                         "reply 1 2",
                         "reply 256",
                         "launch",
                         ""};
    for (const char *command : bad) {
        SCOPED_TRACE(command);
        EXPECT_EQ(m_printer.control(command).substr(0, 6), "error ");
    }
    EXPECT_EQ(head(m_link->exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41)) << "nothing changed";
}

}  // namespace
