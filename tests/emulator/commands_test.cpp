// Every command of the printer through a raw SEQPACKET connection to the
// running daemon: a table of request bytes and the exact reply bytes, then a
// table of the error replies (with the printer state they need).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "raw_client.h"
#include "virtual_printer.h"

using namespace emutest;

namespace {

// Takes `a` by value, appends `b` and returns the result, so requests and replies can be built
// from parts in one expression.
Bytes concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives a zero-padded field of exactly `width` bytes. A longer `s` is cut to `width`, with no
// terminator left in the field.
Bytes text(const char *s, size_t width)
{
    Bytes b(width, 0);
    std::memcpy(b.data(), s, std::min(width, std::strlen(s)));
    return b;
}

// Payload of Get Status for a printer with nothing to do: lifetime prints,
// remaining prints, media code, empty job slots, no custom tone curve.
Bytes idleStatus(uint32_t lifetime, uint32_t remaining, uint8_t mediaCode)
{
    // Bytes 0-3 hold lifetime and bytes 4-7 hold remaining, both little-endian via le32Bytes. Byte
    // 8 holds the media code, and the remaining 32 bytes stay 0.
    Bytes p(41, 0);
    Bytes l = le32Bytes(lifetime), r = le32Bytes(remaining);
    std::copy(l.begin(), l.end(), p.begin());
    std::copy(r.begin(), r.end(), p.begin() + 4);
    p[8] = mediaCode;
    return p;
}

// The payload size goes into the header, so the expected length field always matches the payload.
// With the defaults, this is a plain reply with state, category and detail all 0.
Bytes reply(const Bytes &payload, uint8_t state = 0, uint8_t category = 0, uint8_t detail = 0)
{
    return concat(header(1, 0, category, detail, state, uint16_t(payload.size())), payload);
}

// 8-byte name, 16-byte type and a 10-byte date text, then 1, 0, 0, 0: 38 bytes in all.
Bytes firmwareRecord(const char *name, const char *type)
{
    Bytes r = concat(concat(text(name, 8), text(type, 16)), text("2026/01/15", 10));
    return concat(r, {1, 0, 0, 0});
}

struct Case {
    const char *name;
    Bytes request;
    Bytes expected;
};

// One virtual printer serves every test in the suite, so its state outlives each test and SetUp
// must put it back.
class Commands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { printer_ = new zyltest::VirtualPrinter(); }
    static void TearDownTestSuite()
    {
        delete printer_;
        printer_ = nullptr;
    }
    void SetUp() override
    {
        // Ready, 4x6 and 700 remaining are the state the expected replies assume; idleStatus(0,
        // 700, 0) depends on the 700 here.
        ASSERT_EQ(printer_->control("state ready"), "ok ready");
        ASSERT_EQ(printer_->control("media 4x6"), "ok 4x6");
        ASSERT_EQ(printer_->control("remaining 700"), "ok 700");
        // A new connection per test keeps per-connection state, such as EEPROM write permissions,
        // from carrying over between tests.
        m_link = std::make_unique<Link>(printer_->socketPath());
        ASSERT_TRUE(m_link->connected());
    }
    static zyltest::VirtualPrinter *printer_;
    std::unique_ptr<Link> m_link;
};
zyltest::VirtualPrinter *Commands::printer_ = nullptr;

TEST_F(Commands, EachCommandAnswersWithItsReplyBytes)
{
    // A request is the command byte, the group byte, a little-endian 16-bit parameter length, then
    // the parameters: {0x05, 0xC0, 0x02, 0x00, 0x20, 0x08} carries 2 parameter bytes, 0x20 and
    // 0x08. The cases run in order on one link, so the last case relies on the Set Printer Unique
    // String case before it. The 4x6 media reply is a count byte of 2 followed by two 10-byte
    // entries.
    const Case cases[] = {
        {"Get Status", {0x01, 0x00, 0x00, 0x00}, reply(idleStatus(0, 700, 0))},
        {"Get Media Information (4x6)", {0x02, 0x00, 0x00, 0x00}, reply({2, 0,    0x34, 0x07, 0xD8, 0x04, 1, 0, 0, 0, 0,
                                                                         0, 0x34, 0x07, 0xD8, 0x04, 1,    4, 0, 0, 0})},
        {"Get Model Name", {0x03, 0x00, 0x00, 0x00}, reply(concat(text("00100001", 8), text("ZYL-R7310", 40)))},
        {"Get Error Log", {0x04, 0x00, 0x00, 0x00}, reply(Bytes(61, 0))},
        {"Get Firmware Information 2", {0x03, 0xC0, 0x01, 0x00, 0x02}, reply(firmwareRecord("MAIN", "ZYL-R7310 MAIN"))},
        {"Get Firmware Information 7",
         {0x03, 0xC0, 0x01, 0x00, 0x07},
         reply(firmwareRecord("TABLE", "ZYL-R7310 TABLE"))},
        {"Get Printer Unique String", {0x03, 0x80, 0x00, 0x00}, reply(text("ZYL-R7310 ZV000001", 23))},
        {"Get EEPROM: the serial number", {0x05, 0xC0, 0x02, 0x00, 0x20, 0x08}, reply(text("ZV000001", 8))},
        {"Get EEPROM: last byte", {0x05, 0xC0, 0x02, 0x00, 0xFF, 0x01}, reply({0})},
        {"Batch Self-diagnosis Result acquisition before any run", {0x02, 0xC0, 0x00, 0x00}, reply(Bytes(40, 0))},
        {"Universal Command echoes", {0xFF, 0xC0, 0x03, 0x00, 0xAA, 0xBB, 0xCC}, reply({0xAA, 0xBB, 0xCC})},
        {"Flash LED", {0x03, 0x40, 0x00, 0x00}, ack()},
        {"Operation Button 1", {0x06, 0x40, 0x01, 0x00, 0x01}, ack()},
        {"Operation Button 0", {0x06, 0x40, 0x01, 0x00, 0x00}, ack()},
        {"Reset with no effect (5)", {0x04, 0x40, 0x01, 0x00, 0x05}, ack()},
        {"Reset Error Log", {0x07, 0x40, 0x00, 0x00}, ack()},
        {"Cancel Print Job of no slot", {0x02, 0x40, 0x01, 0x00, 0x07}, ack()},
        {"Maintenance Permission 0x50/1", {0x02, 0x80, 0x02, 0x00, 0x50, 0x01}, ack()},
        {"Set Printer Unique String", concat({0x07, 0xC0, 0x0A, 0x00, 0x09}, text("Counter 3", 9)), ack()},
        {"Get Printer Unique String after the set", {0x03, 0x80, 0x00, 0x00}, reply(text("Counter 3", 23))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing hex strings makes a mismatch print readable bytes.
        Bytes got = m_link->exchange(c.request);
        EXPECT_EQ(hex(got), hex(c.expected));
    }
    // The tone curve follows its byte count as 8 blocks: 0, 192, data.
    EXPECT_EQ(hex(m_link->exchange({0x05, 0x40, 0x01, 0x00, 0x02})), hex(reply({0x00, 0x06})));
    // The reply 0x00, 0x06 read little-endian is 1536 bytes, which arrives as 8 blocks of 192 data
    // bytes, each block after a 0, 192 prefix.
    Bytes curve;
    for (int i = 0; i < 8; ++i) {
        Bytes block = m_link->receive();
        ASSERT_EQ(block.size(), 194u);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[1], 192);
        curve.insert(curve.end(), block.begin() + 2, block.end());
    }
    // No ninth block may follow; a stray packet would otherwise be read as the answer to a later
    // request.
    EXPECT_TRUE(m_link->silent(100));
    // Default curve: ramps of 16-bit values 0 .. 65535, one per channel.
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[2], 1);  // 257
    EXPECT_EQ(curve[3], 1);
    EXPECT_EQ(curve[510], 0xFF);
    EXPECT_EQ(curve[511], 0xFF);
    EXPECT_EQ(curve[512], 0);
    // This comes last because it changes the media. The 6x9 reply has a count byte of 3 and three
    // 10-byte entries (31 bytes), against 2 entries for 4x6.
    EXPECT_EQ(printer_->control("media 6x9"), "ok 6x9");
    EXPECT_EQ(hex(m_link->exchange({0x02, 0x00, 0x00, 0x00})),
              hex(reply({3, 5, 0x34, 0x07, 0xB4, 0x0A, 1,    0,    0,    0,    0, 5, 0x34, 0x07, 0xBC, 0x09,
                         1, 2, 0,    0,    0,    0,    0x34, 0x07, 0xD8, 0x04, 1, 0, 0,    0,    0})));
}

struct ErrorCase {
    const char *name;
    // Each string is sent through control() before the request, on top of the ready, 4x6 and 700
    // baseline.
    std::vector<const char *> control;  // printer state set up first
    Bytes request;
    Bytes expected;
};

TEST_F(Commands, ErrorReplies)
{
    // A print command that succeeds in the baseline state, reused where only the printer state
    // should cause the refusal.
    const Bytes print = printCommand(1, 1, 1844, 1240, 0, 1, 0);
    // Where the printer's state causes the refusal, the code byte (0x11, 0x63, 0x31, 0x37) is
    // repeated as the last argument, and the error's category and detail sit between.
    const ErrorCase cases[] = {
        {"packet shorter than its header", {}, {0x01, 0x00}, errorReply(0x01)},
        {"unknown command number", {}, {0x09, 0x40, 0x00, 0x00}, errorReply(0x02)},
        {"unknown group", {}, {0x01, 0x20, 0x00, 0x00}, errorReply(0x02)},
        {"length field larger than the bytes sent", {}, {0x01, 0x00, 0x01, 0x00}, errorReply(0x01)},
        {"length field smaller than the bytes sent", {}, {0x05, 0x40, 0x00, 0x00, 0x01}, errorReply(0x01)},
        {"length not the command's length", {}, {0x03, 0x40, 0x01, 0x00, 0x00}, errorReply(0x01)},
        {"the undefined probe", {}, {0x03, 0x00, 'Z', 'Y', 'L', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, errorReply(0x01)},
        {"firmware component 0", {}, {0x03, 0xC0, 0x01, 0x00, 0x00}, errorReply(0x01)},
        {"firmware component 8", {}, {0x03, 0xC0, 0x01, 0x00, 0x08}, errorReply(0x01)},
        {"tone curve 3", {}, {0x05, 0x40, 0x01, 0x00, 0x03}, errorReply(0x01)},
        {"operation button 2", {}, {0x06, 0x40, 0x01, 0x00, 0x02}, errorReply(0x01)},
        {"EEPROM read past 256", {}, {0x05, 0xC0, 0x02, 0x00, 0xF8, 0x09}, errorReply(0x01)},
        {"permission for item 0", {}, {0x02, 0x80, 0x02, 0x00, 0x00, 0x10}, errorReply(0x04)},
        {"permission over the serial number", {}, {0x02, 0x80, 0x02, 0x00, 0x1E, 0x04}, errorReply(0x04)},
        {"EEPROM write without permission", {}, {0x06, 0xC0, 0x03, 0x00, 0x50, 0x01, 0x7F}, errorReply(0x04)},
        {"EEPROM write whose data differs from its size",
         {},
         {0x06, 0xC0, 0x04, 0x00, 0x50, 0x01, 1, 2},
         errorReply(0x01)},
        {"unique string of 0 bytes", {}, {0x07, 0xC0, 0x01, 0x00, 0x00}, errorReply(0x01)},
        {"unique string of 24 bytes", {}, concat({0x07, 0xC0, 0x19, 0x00, 24}, Bytes(24, 'x')), errorReply(0x01)},
        {"unique string length byte disagrees", {}, {0x07, 0xC0, 0x03, 0x00, 0x05, 'a', 'b'}, errorReply(0x01)},
        {"Update target 5",
         {},
         concat(concat({0x04, 0xC0, 0x09, 0x00, 0x05}, le32Bytes(0)), le32Bytes(16)),
         errorReply(0x01)},
        {"Update tone curve of 1535 bytes",
         {},
         concat(concat({0x04, 0xC0, 0x09, 0x00, 0x03}, le32Bytes(0)), le32Bytes(1535)),
         errorReply(0x01)},
        {"Update tone curve at offset 2",
         {},
         concat(concat({0x04, 0xC0, 0x09, 0x00, 0x04}, le32Bytes(2)), le32Bytes(1536)),
         errorReply(0x01)},
        {"Update of no bytes",
         {},
         concat(concat({0x04, 0xC0, 0x09, 0x00, 0x01}, le32Bytes(0)), le32Bytes(0)),
         errorReply(0x01)},
        {"USB download sub-command 2", {}, {0x01, 0x80, 0x05, 0x00, 0x02, 0, 0, 0x00, 0x10}, errorReply(0x01)},
        {"print 0 copies", {}, printCommand(1, 0, 1844, 1240, 0, 1, 0), errorReply(0x01)},
        {"print 1000 copies", {}, printCommand(1, 1000, 1844, 1240, 0, 1, 0), errorReply(0x01)},
        {"print job number 0", {}, printCommand(0, 1, 1844, 1240, 0, 1, 0), errorReply(0x01)},
        {"print mode 4", {}, printCommand(1, 1, 1844, 1240, 0, 4, 0), errorReply(0x01)},
        {"print on media not loaded", {}, printCommand(1, 1, 1548, 1088, 1, 1, 0), errorReply(0x01)},
        {"print with a cut mode the media lacks", {}, printCommand(1, 1, 1844, 1240, 0, 1, 2), errorReply(0x01)},
        {"print in an error state", {"state error 5 17"}, print, errorReply(0x11, 5, 17, 0x11)},
        {"Update in an error state",
         {"state error 6 1"},
         concat(concat({0x04, 0xC0, 0x09, 0x00, 0x01}, le32Bytes(0)), le32Bytes(4096)),
         errorReply(0x11, 6, 1, 0x11)},
        {"USB download in an error state",
         {"state error 6 1"},
         {0x01, 0x80, 0x05, 0x00, 0x01, 0, 0, 0x00, 0x10},
         errorReply(0x11, 6, 1, 0x11)},
        {"self-diagnosis in an error state",
         {"state error 1 3"},
         {0x01, 0xC0, 0x03, 0x00, 1, 0, 0},
         errorReply(0x11, 1, 3, 0x11)},
        {"print without paper", {"media none"}, print, errorReply(0x11, 6, 5, 0x11)},
        {"print with the ribbon used up", {"remaining 0"}, print, errorReply(0x11, 6, 2, 0x11)},
        {"print while busy (c)", {"state busy c"}, print, errorReply(0x63, 0, 0, 0x63)},
        {"LED while busy still works", {"state busy m"}, {0x03, 0x40, 0x00, 0x00}, ack(0x6D)},
        {"Get Status while busy", {"state busy c"}, {0x01, 0x00, 0x00, 0x00}, reply(idleStatus(0, 700, 0), 0x63)},
        {"Get Status in an error state",
         {"state error 6 1"},
         {0x01, 0x00, 0x00, 0x00},
         reply(idleStatus(0, 700, 0), 0x11, 6, 1)},
        {"Get Status while initialising (3)",
         {"state init 3"},
         {0x01, 0x00, 0x00, 0x00},
         reply(idleStatus(0, 700, 0), 0x33)},
        {"other commands while initialising (7)",
         {"state init 7"},
         {0x03, 0x40, 0x00, 0x00},
         errorReply(0x37, 0, 0, 0x37)},
        {"print while initialising (1)", {"state init 1"}, print, errorReply(0x31, 0, 0, 0x31)},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The baseline is restored before every case, so a case's state commands such as "media
        // none" never reach the next case. Control answers are checked only for their "ok" prefix.
        ASSERT_EQ(printer_->control("state ready"), "ok ready");
        ASSERT_EQ(printer_->control("media 4x6"), "ok 4x6");
        ASSERT_EQ(printer_->control("remaining 700"), "ok 700");
        for (const char *command : c.control) ASSERT_EQ(printer_->control(command).substr(0, 2), "ok");
        EXPECT_EQ(hex(m_link->exchange(c.request)), hex(c.expected));
    }
    // None of the refused print commands opened a data phase or took a slot.
    ASSERT_EQ(printer_->control("state ready"), "ok ready");
    EXPECT_EQ(printer_->control("jobs"),
              "ok slot1=job:0,state:0,copies:0,remaining:0 slot2=job:0,state:0,copies:0,remaining:0");
    // A Get Status answered with a normal 41-byte header shows that the link is still reading
    // commands after all the refusals.
    EXPECT_EQ(hex(head(m_link->exchange({0x01, 0x00, 0x00, 0x00}))), hex(header(1, 0, 0, 0, 0, 41)));
}

TEST_F(Commands, ErrorsRaisedByThePrinterAreLogged)
{
    // Resetting the log first makes the entry count start from zero, whatever earlier tests
    // logged.
    ASSERT_EQ(m_link->exchange({0x07, 0x40, 0x00, 0x00}), ack());
    ASSERT_EQ(printer_->control("state error 5 17"), "ok error 5 17");
    ASSERT_EQ(printer_->control("media none"), "ok none");
    // The log is a count byte followed by six-byte entries, 61 bytes in all. Here it holds 5, 17
    // from the forced error, then 6, 5, the error that "media none" raises.
    Bytes log = payload(m_link->exchange({0x04, 0x00, 0x00, 0x00}));
    ASSERT_EQ(log.size(), 61u);
    EXPECT_EQ(log[0], 2);
    EXPECT_EQ(hex(Bytes(log.begin() + 1, log.begin() + 13)), hex({5, 17, 0, 0, 0, 0, 6, 5, 0, 0, 0, 0}));
    // Loading paper again clears "No Paper"; the log keeps it until reset.
    ASSERT_EQ(printer_->control("media 4x6"), "ok 4x6");
    // With paper back, the state reads ready again even though the error 5 17 was set before.
    EXPECT_EQ(printer_->control("state"), "ok ready");
    ASSERT_EQ(m_link->exchange({0x07, 0x40, 0x00, 0x00}), ack());
    EXPECT_EQ(hex(payload(m_link->exchange({0x04, 0x00, 0x00, 0x00}))), hex(Bytes(61, 0)));
}

TEST_F(Commands, ResetClearsTheErrorStateAndTheSlots)
{
    ASSERT_EQ(printer_->control("state error 6 1"), "ok error 6 1");
    EXPECT_EQ(m_link->exchange({0x04, 0x40, 0x01, 0x00, 0x03}), ack()) << "the reply shows the state after the reset";
    EXPECT_EQ(printer_->control("state"), "ok ready");
    // The printer accepts job 9 only once the reset has left the error state.
    ASSERT_EQ(m_link->exchange(printCommand(9, 1, 1844, 1240, 0, 1, 0)), ack());
    Link other(printer_->socketPath());
    // The reset here comes from a second connection; the expected jobs line then lists job 9 in
    // slot 1 with state 0 and no copies.
    EXPECT_EQ(other.exchange({0x04, 0x40, 0x01, 0x00, 0x03}), ack());
    EXPECT_EQ(printer_->control("jobs"),
              "ok slot1=job:9,state:0,copies:0,remaining:0 slot2=job:0,state:0,copies:0,remaining:0");
}

TEST_F(Commands, EepromWriteNeedsAMatchingPermissionUsedOnce)
{
    // Writes two bytes, 0x12 0x34, at offset 0x60.
    const Bytes write = {0x06, 0xC0, 0x04, 0x00, 0x60, 0x02, 0x12, 0x34};
    // A permission for four bytes at 0x60 does not cover a two-byte write at the same offset.
    EXPECT_EQ(m_link->exchange({0x02, 0x80, 0x02, 0x00, 0x60, 0x04}), ack());
    EXPECT_EQ(m_link->exchange(write), errorReply(0x04)) << "size differs from the permission";
    EXPECT_EQ(m_link->exchange({0x02, 0x80, 0x02, 0x00, 0x60, 0x02}), ack());
    Link other(printer_->socketPath());
    // `other` has no permission of its own, so the write fails there while the permission on
    // m_link stays unused.
    EXPECT_EQ(other.exchange(write), errorReply(0x04)) << "a permission belongs to its connection";
    EXPECT_EQ(m_link->exchange(write), ack());
    EXPECT_EQ(m_link->exchange(write), errorReply(0x04)) << "a permission is used up by the write";
    // Reading back the two bytes confirms that the one accepted write reached the EEPROM.
    EXPECT_EQ(hex(m_link->exchange({0x05, 0xC0, 0x02, 0x00, 0x60, 0x02})), hex(reply({0x12, 0x34})));
}

}  // namespace
