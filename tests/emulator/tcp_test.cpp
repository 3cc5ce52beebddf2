// The virtual printer's TCP side (--tcp): the same device as its socket,
// one connection per opened device, each message framed with its length.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "raw_client.h"
#include "sha256.h"
#include "tcp_link.h"
#include "virtual_printer.h"

using namespace emutest;
using namespace std::chrono_literals;

namespace {

const Bytes kGetStatus = {0x01, 0x00, 0x00, 0x00};
const Bytes kFlashLed = {0x03, 0x40, 0x00, 0x00};
// The expected first bytes of every status answer.
const Bytes kStatusHead = header(1, 0, 0, 0, 0, 41);

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Each byte of `bytes` as a chunk of its own.
std::vector<Bytes> byteByByte(const Bytes &bytes)
{
    std::vector<Bytes> chunks;
    for (uint8_t b : bytes) chunks.push_back({b});
    return chunks;
}

// The port is not fixed here: the fixture reads it back from the printer through tcpPort().
zyltest::VirtualPrinterOptions withTcp()
{
    zyltest::VirtualPrinterOptions options;
    options.extraArgs = {"--tcp", "0"};
    return options;
}

class TcpSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = m_printer.tcpPort();
        // A failed assertion in SetUp stops the test before its body runs.
        ASSERT_GT(m_port, 0) << "no tcp line among the ready lines";
    }
    // Each TEST_F builds its own printer, so counters such as protocol_errors start fresh in every
    // test.
    zyltest::VirtualPrinter m_printer{withTcp()};
    int m_port = -1;
};

TEST_F(TcpSide, FramingCases)
{
    Bytes manyStatus;
    // This buffer holds 200 framed status commands back to back, to be sent in a single write.
    for (int i = 0; i < 200; ++i) manyStatus = concat({manyStatus, TcpLink::frame(kGetStatus)});
    struct Case {
        const char *name;
        std::vector<Bytes> chunks;  // written one after another, with a pause between
        std::vector<Bytes> heads;   // the answers' first 10 bytes, in order
        bool closed;                // the printer drops the connection
        long protocolErrors;        // counted on top of the ones before
    } cases[] = {
        {"a command", {TcpLink::frame(kGetStatus)}, {kStatusHead}, false, 0},
        {"a zero-length message, then a command",
         {TcpLink::frame({}), TcpLink::frame(kGetStatus)},
         {kStatusHead},
         false,
         1},
        {"header and body a byte at a time", byteByByte(TcpLink::frame(kGetStatus)), {kStatusHead}, false, 0},
        {"a message cut inside its body",
         {Bytes{0x04, 0x00, 0x00, 0x00, 0x01, 0x00}, Bytes{0x00, 0x00}},
         {kStatusHead},
         false,
         0},
        {"two messages in one write",
         {concat({TcpLink::frame(kGetStatus), TcpLink::frame(kFlashLed)})},
         {kStatusHead, ack()},
         false,
         0},
        {"200 commands in one write", {manyStatus}, std::vector<Bytes>(200, kStatusHead), false, 0},
        {"a length above the largest message", {Bytes{0x01, 0x00, 0x04, 0x00, 0x01}}, {}, true, 1},
        {"a bad length after a good message",
         {concat({TcpLink::frame(kGetStatus), Bytes{0xFF, 0xFF, 0xFF, 0xFF}})},
         {kStatusHead},
         true,
         1},
    };
    // Every case opens a fresh connection to the same printer, so the protocol_errors counter
    // carries over from earlier cases; only its change is compared.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        long errorsBefore = m_printer.stat("protocol_errors");
        TcpLink link(m_port);
        ASSERT_TRUE(link.connected());
        for (const Bytes &chunk : c.chunks) {
            ASSERT_TRUE(link.sendRaw(chunk));
            // Multi-chunk cases pause 2 ms after each write, so the chunks are written apart in
            // time rather than as one burst.
            if (c.chunks.size() > 1) std::this_thread::sleep_for(2ms);
        }
        // Answers must arrive in the order the commands were sent; a missing one stops the case at
        // once.
        for (size_t i = 0; i < c.heads.size(); ++i) {
            auto answer = link.receive();
            ASSERT_TRUE(answer.has_value()) << "answer " << i << " missing";
            EXPECT_EQ(hex(head(*answer)), hex(c.heads[i])) << "answer " << i;
        }
        // Closing cases wait for the printer to drop the link; the others wait 200 ms to show that
        // no extra answer follows.
        if (c.closed)
            EXPECT_TRUE(link.closedWithin(5000));
        else
            EXPECT_FALSE(link.receive(200).has_value()) << "an answer too many";
        EXPECT_EQ(m_printer.stat("protocol_errors"), errorsBefore + c.protocolErrors);
    }
    // Whatever the cases did, the printer serves a new connection.
    TcpLink after(m_port);
    ASSERT_TRUE(after.send(kGetStatus));
    auto answer = after.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(hex(head(*answer)), hex(kStatusHead));
}

TEST_F(TcpSide, AZeroLengthAnswerIsAnEmptyMessage)
{
    TcpLink link(m_port);
    // The printer is told over its control channel to answer the next command with an empty
    // message before the command is sent.
    ASSERT_EQ(m_printer.control("empty"), "ok");
    ASSERT_TRUE(link.send(kGetStatus));
    auto empty = link.receive();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // A second command checks that the empty frame left no stray bytes in the decoder.
    ASSERT_TRUE(link.send(kGetStatus));
    auto next = link.receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(hex(head(*next)), hex(kStatusHead)) << "the stream stays in step after an empty answer";
}

TEST_F(TcpSide, APageSentOverTcpIsPrintedAsSent)
{
    TcpLink link(m_port);
    // The page body sent below is 1844 * 3 * 1240 bytes, from the same figures as this command,
    // and job 7 is checked on the printed page.
    ASSERT_EQ(link.send(printCommand(7, 1, 1844, 1240, 0, 1, 0)), true);
    auto accepted = link.receive();
    ASSERT_TRUE(accepted.has_value());
    ASSERT_EQ(hex(*accepted), hex(ack()));
    Bytes page(size_t(1844) * 3 * 1240);
    // The i >> 12 term changes every 4096 bytes, matching the chunk size, so the chunks differ
    // from one another; for example, byte 0 is 0 and byte 4096 is (28672 + 1) mod 256 = 1, so a
    // dropped or swapped chunk changes the hash.
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + (i >> 12));
    // The 6,859,680 bytes go out as 1675 messages: 1674 of 4096 bytes and a last one of 2976.
    for (size_t at = 0; at < page.size(); at += 4096)
        ASSERT_TRUE(link.send(Bytes(page.begin() + at, page.begin() + std::min(page.size(), at + 4096))));
    auto pages = m_printer.waitForPages(1, 30s);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].number("job"), 7);
    // The printer's page record carries a SHA-256 of the page bytes it received, compared here
    // with the hash of the bytes sent.
    EXPECT_EQ(pages[0].json.at("sha256"), zylemu::Sha256::hex(page.data(), page.size()));
}

// The TCP side and the device socket are one printer: a page open on one
// connection makes a command of the other interleaved.
TEST_F(TcpSide, SharesThePrinterWithTheDeviceSocket)
{
    TcpLink tcp(m_port);
    Link socket(m_printer.socketPath());
    ASSERT_TRUE(tcp.send(printCommand(3, 1, 1844, 1240, 0, 1, 0)));
    // Waiting for the answer to the print command ensures the page is open before the socket
    // command is sent.
    ASSERT_TRUE(tcp.receive().has_value());
    EXPECT_EQ(hex(head(socket.exchange(kGetStatus))), hex(kStatusHead));
    EXPECT_EQ(m_printer.stat("interleaved"), 1);
}

TEST_F(TcpSide, UnplugClosesTheConnectionsAndReplugServesTheSamePort)
{
    TcpLink before(m_port);
    ASSERT_TRUE(before.connected());
    // rfind("ok", 0) == 0 checks that the reply starts with "ok", whatever follows.
    ASSERT_EQ(m_printer.control("unplug").rfind("ok", 0), 0u);
    EXPECT_TRUE(before.closedWithin(5000));
    // A temporary link tries to connect and is destroyed within this statement.
    EXPECT_FALSE(TcpLink(m_port).connected()) << "nothing listens while unplugged";
    ASSERT_EQ(m_printer.control("replug").rfind("ok", 0), 0u);
    // The same m_port is used after replug, so the listener must come back on that port.
    TcpLink after(m_port);
    ASSERT_TRUE(after.connected());
    ASSERT_TRUE(after.send(kGetStatus));
    auto answer = after.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(hex(head(*answer)), hex(kStatusHead));
}

// A client that goes away halfway through a message leaves the printer as
// it was for everyone else.
TEST_F(TcpSide, AClientGoneInsideAMessageDisturbsNoOther)
{
    {
        TcpLink quitter(m_port);
        // The link is destroyed at the closing brace, closing its socket before the other client
        // connects.
        ASSERT_TRUE(quitter.sendRaw({0x04, 0x00, 0x00, 0x00, 0x01}));
    }
    TcpLink other(m_port);
    ASSERT_TRUE(other.send(kGetStatus));
    auto answer = other.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(hex(head(*answer)), hex(kStatusHead));
    // The count is zero because this fixture's printer is new and the unfinished message is not
    // counted as an error.
    EXPECT_EQ(m_printer.stat("protocol_errors"), 0);
}

}  // namespace
