// zylcmd's command-string parsing, without a printer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_command.h"

namespace zyl::cmd {
namespace {

// Copies only the first `count` bytes of the fixed buffer into a vector, so a whole parse result
// compares with one EXPECT_EQ and bytes past `count` are ignored.
std::vector<uint8_t> bytesOf(const HexCommand &c)
{
    return std::vector<uint8_t>(c.bytes, c.bytes + c.count);
}

TEST(ZylcmdHex, DigitsBecomeBytes)
{
    struct Case {
        std::string text;
        std::vector<uint8_t> bytes;
    };
    // Digits pair high nibble first, and an odd last digit gets a low nibble of 0: "123" gives
    // 0x12, 0x30. A non-digit counts as 0, so "g1" gives 0x01. Parsing stops at whitespace, so "01
    // 02" yields only 0x01.
    const Case cases[] = {
        {"0100", {0x01, 0x00}},
        {"ff", {0xFF}},
        {"AbCd09", {0xAB, 0xCD, 0x09}},
        {"1", {0x10}},
        {"123", {0x12, 0x30}},
        {"zz", {0x00}},
        {"g1", {0x01}},
        {"01 02", {0x01}},
        {"0a\t0b", {0x0A}},
        {"", {}},
    };
    for (const Case &c : cases) {
        const HexCommand parsed = parseHexCommand(c.text.c_str());
        EXPECT_EQ(bytesOf(parsed), c.bytes) << c.text;
        EXPECT_FALSE(parsed.cut) << c.text;
    }
    // A null string gives an empty result instead of being read.
    EXPECT_EQ(parseHexCommand(nullptr).count, 0u);
}

TEST(ZylcmdHex, LongStringsAreCutAtTheBufferSize)
{
    struct Case {
        size_t digits;
        uint32_t count;
        bool cut;
        uint8_t last;
    };
    // Byte k comes from digits 2k and 2k+1 of the cycling string. For 492 digits, digits 490 and
    // 491 are 'a' and 'b', giving 0xAB. For 509 digits, the lone digit 508 is 'c', padded to 0xC0.
    // 510 digits fill all 255 bytes exactly; from 511 on, `cut` is set and the last byte stays
    // 0xCD.
    const Case cases[] = {
        {492, 246, false, 0xAB}, {494, 247, false, 0xCD}, {509, 255, false, 0xC0},
        {510, 255, false, 0xCD}, {511, 255, true, 0xCD},  {4000, 255, true, 0xCD},
    };
    for (const Case &c : cases) {
        std::string text;
        for (size_t i = 0; i < c.digits; ++i) text.push_back("0123456789abcdef"[i % 16]);
        const HexCommand parsed = parseHexCommand(text.c_str());
        EXPECT_EQ(parsed.count, c.count) << c.digits;
        EXPECT_EQ(parsed.cut, c.cut) << c.digits;
        // The string always starts "01", so the first byte is 0x01 whatever the length.
        EXPECT_EQ(parsed.bytes[0], 0x01) << c.digits;
        EXPECT_EQ(parsed.bytes[parsed.count - 1], c.last) << c.digits;
    }
}

// Characters that are read as 0 are named once each, in the order met,
// for the warning on standard error; digits, also "0", are not.
TEST(ZylcmdHex, CharactersThatAreNoDigitsAreNamed)
{
    struct Case {
        std::string text;
        std::string named;
    };
    const Case cases[] = {
        {"0100", ""}, {"zz", "z"}, {"--help", "-hlp"}, {"0x1F", "x"}, {"1g2G3", "gG"}, {"ab cq", ""},
    };
    // In "--help", 'e' is a digit and the second '-' is a repeat, which leaves "-hlp". In "ab cq",
    // the space ends parsing before 'q' is reached.
    for (const Case &c : cases) EXPECT_EQ(parseHexCommand(c.text.c_str()).notDigits, c.named) << c.text;
}

}  // namespace
}  // namespace zyl::cmd
