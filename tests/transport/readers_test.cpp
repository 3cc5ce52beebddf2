// The response readers over a scripted exchange: length checks, decoding,
// bounded copies and the label exchange.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "scripted_link.h"
#include "transport/link_state.h"
#include "transport/label_exchange.h"
#include "transport/response_reader.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {
namespace {

using test::Bytes;
using test::link;
using test::response;

// A Get Status reply: 41 payload bytes, state byte, slot states and the
// tone-curve byte.
Bytes statusReply(uint8_t state, uint8_t slot1, uint8_t slot2, uint8_t category = 0, uint8_t detail = 0,
                  uint8_t curveByte = 0)
{
    Bytes payload(41, 0);
    // Payload indices are reply offsets minus the ten header bytes. slot1 lands at reply offset
    // 42, slot2 at 49 and the curve byte at 50, the last byte of a 51-byte reply.
    payload[42 - 10] = slot1;
    payload[49 - 10] = slot2;
    payload[50 - 10] = curveByte;
    return response(1, 0, category, detail, state, payload);
}

// The reply queue and logs are shared by all tests, so SetUp clears them. m_recv and m_send share
// m_state, and m_reader is built over m_recv, so the members rely on this declaration order.
class Readers : public ::testing::Test {
protected:
    void SetUp() override { link().clear(); }
    LinkState m_state;
    UsbRecv m_recv{m_state};
    UsbSend m_send{m_state};
    ResponseReader m_reader{m_recv};
};

TEST_F(Readers, CommandStatusFoldsTransportCodes)
{
    struct Case {
        const char *name;
        Bytes reply;
        int ok;
        uint16_t code;
    };
    // An acknowledgement with one byte more than its length field declares.
    Bytes padded = response(1, 0, 0, 0, 0);
    padded.push_back(0);
    // commandStatus folds some failures into 2600. Reason 3 becomes 2600, while reasons 0x11 and
    // 0x63 keep their decoded codes. A transfer longer than declared, a nine-byte header and a
    // reply of 261 bytes (10 + 251) also give 2600.
    const Case cases[] = {
        {"ack", response(1, 0, 0, 0, 0), 1, 0},
        {"ack with ignored payload", response(1, 0, 0, 0, 0, {1, 2, 3}), 1, 0},
        {"error reason 3", response(2, 0x03, 0, 0, 0), 0, 2600},
        {"error no paper", response(2, 0x11, 6, 5, 0), 0, 2305},
        {"error busy c", response(2, 0x63, 0, 0, 0), 0, 2202},
        {"longer than declared", padded, 0, 2600},
        {"header only nine bytes", Bytes(9, 1), 0, 2600},
        {"over 260 bytes", response(1, 0, 0, 0, 0, Bytes(251, 0)), 0, 2600},
    };
    for (const Case &c : cases) {
        link().reply(c.reply);
        uint16_t code = 0xFFFF;
        link().log.clear();
        EXPECT_EQ(m_reader.commandStatus(&code), c.ok) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        // Whatever the outcome, each call logs exactly one line, and its value is the result code.
        EXPECT_EQ(link().log, std::vector<std::string>{"3 [CommandStatus] " + std::to_string(c.code)}) << c.name;
    }
}

TEST_F(Readers, StatusDecodesStateAndJobSlots)
{
    struct Case {
        const char *name;
        Bytes reply;
        int ok;
        uint16_t code;
    };
    // One occupied slot still passes, but two non-zero slots fail with 2100 even in states 0x00
    // and 0x63. Error state 0x11 takes its code from category and detail. An error reply with
    // reason 2 folds to 2600.
    const Case cases[] = {
        {"ready", statusReply(0, 0, 0), 1, 0},
        {"one slot occupied", statusReply(0, 1, 0), 1, 0},
        {"both slots occupied", statusReply(0, 2, 1), 0, 2100},
        {"busy state with a free slot", statusReply(0x63, 0, 1), 1, 0},
        {"busy state, both slots occupied", statusReply(0x63, 1, 1), 0, 2100},
        {"error state unknown detail", statusReply(0x11, 0, 0, 1, 30), 0, 2504},
        {"error state cover open", statusReply(0x11, 0, 0, 6, 1), 0, 2309},
        {"initialising", statusReply(0x33, 0, 0), 0, 2103},
        {"error reply reason c", response(2, 0x63, 0, 0, 0), 0, 2202},
        {"error reply reason 2", response(2, 0x02, 0, 0, 0), 0, 2600},
        {"truncated transfer", Bytes(5, 1), 0, 2600},
    };
    for (const Case &c : cases) {
        link().reply(c.reply);
        uint16_t code = 0xFFFF;
        link().log.clear();
        EXPECT_EQ(m_reader.Status(&code), c.ok) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(link().log, std::vector<std::string>{"3 [UsbRecv::Status] " + std::to_string(c.code)}) << c.name;
    }
}

TEST_F(Readers, FailedReadDeliversNothingEvenAfterAGoodOne)
{
    link().reply(response(1, 0, 0, 0, 0, {7, 7, 7}));
    link().failRead();
    uint8_t dest[8] = {};
    uint32_t len = 99;
    uint16_t code = 0xFFFF;
    // The first reply succeeds with len 3. The queued failure then makes the second read reset len
    // to 0 and copy nothing.
    EXPECT_EQ(m_reader.ResponseData(dest, sizeof(dest), &len, &code), 1);
    EXPECT_EQ(len, 3u);
    // Zeroing dest lets dest[0] show that the failed read did not copy the earlier 7s.
    std::memset(dest, 0, sizeof(dest));
    EXPECT_EQ(m_reader.ResponseData(dest, sizeof(dest), &len, &code), 0);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(dest[0], 0);
    // Every reader works without a result pointer.
    link().failRead();
    // A nullptr result pointer is accepted on both the failing and the succeeding path.
    EXPECT_EQ(m_reader.commandStatus(nullptr), 0);
    link().reply(statusReply(0, 0, 0));
    EXPECT_EQ(m_reader.Status(nullptr), 1);
}

TEST_F(Readers, DataReadersPassReplyCodesThroughAndBoundTheirCopies)
{
    uint8_t dest[16];
    uint32_t len = 0;
    uint16_t code = 0;

    // error reply: 2603 passed through (not folded)
    link().reply(response(2, 0x03, 0, 0, 0));
    EXPECT_EQ(m_reader.ResponseData(dest, sizeof(dest), &len, &code), 0);
    // ResponseData passes the decoded 2603 through, where commandStatus folds reason 3 to 2600.
    EXPECT_EQ(code, 2603);

    // payload larger than the destination: cut to the destination
    std::memset(dest, 0xEE, sizeof(dest));
    Bytes big(40);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    link().reply(response(1, 0, 0, 0, 0, big));
    // Of 40 payload bytes, only destSize (8) are copied; the 0xEE sentinel at dest[8] proves the
    // bound.
    EXPECT_EQ(m_reader.ResponseData(dest, 8, &len, &code), 1);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dest[7], 7);
    EXPECT_EQ(dest[8], 0xEE);

    // transfer one byte short of its declared payload: refused, nothing copied
    Bytes shortReply = response(1, 0, 0, 0, 0, {1, 2, 3, 4});
    // Drops the last payload byte, leaving 3 of the 4 the header declares.
    shortReply.pop_back();
    std::memset(dest, 0xEE, sizeof(dest));
    link().reply(shortReply);
    EXPECT_EQ(m_reader.ResponseData(dest, sizeof(dest), &len, &code), 0);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(dest[0], 0xEE);

    // transfer longer than declared: the declared payload, with 2600
    Bytes longReply = response(1, 0, 0, 0, 0, {9, 8});
    longReply.insert(longReply.end(), {1, 1, 1});
    link().reply(longReply);
    EXPECT_EQ(m_reader.ResponseData(dest, sizeof(dest), &len, &code), 1);
    // Success and code disagree here: ok is 1 with the two declared bytes, and 2600 marks the
    // three extra ones.
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(dest[1], 8);

    // a worker read of 300 bytes is longer than the response buffer: refused
    link().reply(response(1, 0, 0, 0, 0, Bytes(290, 0x55)));
    EXPECT_EQ(m_reader.WholeResponse(dest, sizeof(dest), &len, &code), 0);
    EXPECT_EQ(code, 2600);

    // whole response: the transfer, header included, bounded
    link().reply(statusReply(0, 0, 0, 0, 0, 1));
    uint8_t whole[260] = {};
    EXPECT_EQ(m_reader.WholeResponse(whole, sizeof(whole), &len, &code), 1);
    EXPECT_EQ(len, 51u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(whole[50], 1);
    link().reply(response(2, 0x11, 5, 1, 0));
    // On an error reply, WholeResponse fails with the decoded category-5 code.
    EXPECT_EQ(m_reader.WholeResponse(whole, sizeof(whole), &len, &code), 0);
    EXPECT_EQ(code, 2307);
}

TEST_F(Readers, ToneCurveSizeNeedsAnExactReply)
{
    uint16_t count = 0;
    uint16_t code = 0;
    // The two payload bytes are read little-endian: 0x00, 0x06 is 0x0600 = 1536.
    link().reply(response(1, 0, 0, 0, 0, {0x00, 0x06}));
    EXPECT_EQ(m_reader.ToneCurveSize(&count, &code), 1);
    EXPECT_EQ(count, 1536);
    EXPECT_EQ(code, 0);

    Bytes shortReply = response(1, 0, 0, 0, 0, {0x00, 0x06});
    // One payload byte short: refused, and count stays 0.
    shortReply.pop_back();
    count = 0;
    link().reply(shortReply);
    EXPECT_EQ(m_reader.ToneCurveSize(&count, &code), 0);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(count, 0);

    // A complete reply of the wrong size, one byte, is refused too.
    link().reply(response(1, 0, 0, 0, 0, {0x05}));
    EXPECT_EQ(m_reader.ToneCurveSize(&count, &code), 0);
    EXPECT_EQ(code, 2600);

    link().reply(response(2, 0x01, 0, 0, 0));
    // Error reason 1 passes through as 2601.
    EXPECT_EQ(m_reader.ToneCurveSize(&count, &code), 0);
    EXPECT_EQ(code, 2601);
}

// A tone-curve block: byte 0 not interpreted, byte 1 the data length.
Bytes block(const Bytes &data, int lengthByte = -1)
{
    // A negative lengthByte writes the true data size; any other value lets a test announce a
    // length that disagrees with the data.
    Bytes b(2 + data.size());
    b[0] = 0;
    b[1] = static_cast<uint8_t>(lengthByte < 0 ? data.size() : static_cast<size_t>(lengthByte));
    std::copy(data.begin(), data.end(), b.begin() + 2);
    return b;
}

TEST_F(Readers, ToneCurveBlocksFillExactlyTheAnnouncedCount)
{
    struct Case {
        const char *name;
        std::vector<std::optional<Bytes>> blocks;
        uint32_t count;
        int ok;
        uint16_t code;
        size_t written;  // bytes of the destination that hold block data
    };
    // c is 6 bytes, so a then c gives 10, overshooting a count of 8.
    const Bytes a(4, 0xA1), b(4, 0xB2), c(6, 0xC3);
    // written counts the destination bytes that hold block data. When the block that would
    // overshoot is refused, it copies nothing (4). A block with a wrong length byte is still
    // copied before 2600 is reported (8).
    const Case cases[] = {
        {"two blocks", {block(a), block(b)}, 8, 1, 0, 8},
        {"count reached mid-way is refused", {block(a), block(c)}, 8, 0, 2600, 4},
        {"empty block while bytes remain", {block(a), block({})}, 8, 0, 2600, 4},
        {"failed read", {block(a), std::nullopt}, 8, 0, 2600, 4},
        {"length byte disagrees", {block(a, 5), block(b)}, 8, 0, 2600, 8},
        {"nothing announced", {}, 0, 1, 0, 0},
    };
    for (const Case &cs : cases) {
        link().clear();
        // Blocks are queued in order; a nullopt entry makes that read fail.
        for (const auto &blk : cs.blocks) link().replies.push_back(blk);
        Bytes dest(16, 0xEE);
        uint16_t code = 0xFFFF;
        EXPECT_EQ(readToneCurveBlocks(m_recv, cs.count, dest.data(), &code), cs.ok) << cs.name;
        EXPECT_EQ(code, cs.code) << cs.name;
        Bytes expected(16, 0xEE);
        // Only a (0xA1) and b (0xB2) ever land, so the first four bytes expect 0xA1 and the next
        // ones 0xB2.
        for (size_t i = 0; i < cs.written; ++i) expected[i] = i < 4 ? 0xA1 : 0xB2;
        EXPECT_EQ(dest, expected) << cs.name;
    }
}

TEST_F(Readers, UniversalResponseReadsDirectlyAndBoundsItsCopy)
{
    uint8_t dest[255];
    // len is a uint8_t, matching UniversalResponse's limit of a 255-byte payload.
    uint8_t len = 0;
    uint16_t code = 0;
    link().reply(response(1, 0, 0, 0, 0, {0x02, 0x01, 0x00}));
    EXPECT_EQ(m_reader.UniversalResponse(dest, sizeof(dest), &len, &code), 1);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dest[0], 0x02);

    link().reply(response(2, 0x11, 6, 3, 0));
    len = 0;
    EXPECT_EQ(m_reader.UniversalResponse(dest, sizeof(dest), &len, &code), 0);
    EXPECT_EQ(code, 2306);
    EXPECT_EQ(len, 0);

    // A direct read may return 512 bytes; a reply of more than 260 is refused.
    link().reply(response(1, 0, 0, 0, 0, Bytes(500, 0x11)));
    EXPECT_EQ(m_reader.UniversalResponse(dest, sizeof(dest), &len, &code), 0);
    EXPECT_EQ(code, 2600);
    EXPECT_EQ(len, 0);

    // A zero-length transfer holds no header.
    link().reply({});
    EXPECT_EQ(m_reader.UniversalResponse(dest, sizeof(dest), &len, &code), 0);
    EXPECT_EQ(code, 2600);
}

TEST_F(Readers, LabelExchange)
{
    uint8_t label[23];
    uint16_t code = 0;
    const Bytes name = {'S', 'T', 'U', 'D', 'I', 'O', '-', '1'};

    std::memset(label, 0xAA, sizeof(label));
    link().reply(response(1, 0, 0, 0, 0, name));
    // A single Get Printer Unique String packet (0x03 0x80, no arguments) is written. The 8-byte
    // name is copied, and the rest of the 23-byte label up to label[22] is zeroed.
    EXPECT_EQ(exchangeUniqueString(m_send, m_recv, label, &code), 1);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(link().writes.size(), 1u);
    EXPECT_EQ(link().writes[0], (Bytes{0x03, 0x80, 0x00, 0x00}));
    EXPECT_EQ(std::memcmp(label, name.data(), name.size()), 0);
    EXPECT_EQ(label[8], 0);
    EXPECT_EQ(label[22], 0);

    Bytes full(30);
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>('a' + i);
    // Of 30 payload bytes, only 23 are copied, so label[22] holds 'a' + 22 and no terminator.
    link().reply(response(1, 0, 0, 0, 0, full));
    EXPECT_EQ(exchangeUniqueString(m_send, m_recv, label, &code), 1);
    EXPECT_EQ(label[22], 'a' + 22);

    struct Failure {
        const char *name;
        bool failWrite;
        std::optional<Bytes> reply;
        uint16_t code;
    };
    // Reason 2 passes through as 2602. The truncated reply declares 23 payload bytes at offset 8
    // but carries 1.
    const Failure failures[] = {
        {"refused by the printer", false, response(2, 0x02, 0, 0, 0), 2602},
        {"no answer", false, std::nullopt, 2600},
        {"write failed", true, response(1, 0, 0, 0, 0, name), 2600},
        {"truncated", false, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 23, 0, 'x'}, 2600},
    };
    for (const Failure &f : failures) {
        link().clear();
        link().failWrites = f.failWrite;
        link().replies.push_back(f.reply);
        std::memset(label, 0x5A, sizeof(label));
        EXPECT_EQ(exchangeUniqueString(m_send, m_recv, label, &code), 0) << f.name;
        EXPECT_EQ(code, f.code) << f.name;
        // Every failure leaves the 0x5A fill in place, so no partial label is delivered.
        EXPECT_EQ(label[0], 0x5A) << f.name;
    }
}

}  // namespace
}  // namespace zyl
