// Pieces of the printer model tested in-process: the page checksum, the
// state file format, the command table.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include <filesystem>

#include "page_output.h"
#include "printer_state.h"
#include "virtual_printer.h"
#include "protocol.h"
#include "sha256.h"

namespace {

TEST(Sha256, KnownDigests)
{
    struct Case {
        std::string input;
        const char *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The inputs are empty, 3 bytes, 56 bytes and one million bytes. At 56 bytes the padding no
    // longer fits, so a second 64-byte block is needed.
    for (const Case &c : cases)
        EXPECT_EQ(zylemu::Sha256::hex(reinterpret_cast<const uint8_t *>(c.input.data()), c.input.size()), c.digest)
            << c.input.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    std::string data(10000, '\0');
    // char(i * 7) wraps modulo 256, so the data is not one repeated byte.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
    // 63, 64 and 65 straddle the 64-byte block. 4096 leaves a short last piece of 10000 − 2 × 4096
    // = 1808.
    for (size_t piece : {1u, 63u, 64u, 65u, 4096u}) {
        zylemu::Sha256 sha;
        for (size_t pos = 0; pos < data.size(); pos += piece)
            sha.update(bytes + pos, std::min(piece, data.size() - pos));
        auto digest = sha.finish();
        zylemu::Sha256 whole;
        whole.update(bytes, data.size());
        EXPECT_EQ(digest, whole.finish()) << "pieces of " << piece;
    }
}

TEST(PrinterState, RoundTripThroughTheStateFile)
{
    // A mixed-case serial checks that it is written and read back as it is.
    zylemu::PrinterState s = zylemu::PrinterState::factory("AB12cd34");
    s.eeprom[0x99] = 0x77;
    s.firmware[3][0] = 'X';
    s.toneCurves[1][1535] = 9;
    s.customToneCurve = true;
    s.operationButton = 1;
    s.media = "6x9";
    s.remainingPrints = 12;
    s.lifetimePrints = 3456;
    s.pageSequence = 78;
    s.errorLog[0] = 1;
    s.setUniqueString("booth 4");
    std::string error;
    // Parsed against a base with another serial, so each value must come from the file. Comparing
    // the serialized text again checks every field at once.
    auto back = zylemu::PrinterState::parse(s.serialize(), zylemu::PrinterState::factory("ZZZZZZZZ"), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->serialize(), s.serialize());
    EXPECT_EQ(back->serial, "AB12cd34");
}

TEST(PrinterState, DamagedFilesAreRefused)
{
    const zylemu::PrinterState base = zylemu::PrinterState::factory("ZV000001");
    const char *cases[] = {
        "",
        "something else\n",
        "zyl-virtual-printer-state 1\neeprom 00\n",
        "zyl-virtual-printer-state 1\nserial ZV0001\n",
        "zyl-virtual-printer-state 1\nremaining-prints 99999999999\n",
        "zyl-virtual-printer-state 1\noperation-button 2\n",
    };
    // Each text must be refused and must leave an error message.
    for (const char *text : cases) {
        std::string error;
        EXPECT_FALSE(zylemu::PrinterState::parse(text, base, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
    // Unknown keys (a newer version's) are skipped; missing ones keep defaults.
    auto ok =
        zylemu::PrinterState::parse("zyl-virtual-printer-state 1\nfuture-field 1\nlifetime-prints 5\n", base, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->lifetimePrints, 5u);
    // eeprom is missing from the file, so it keeps the base's value.
    EXPECT_EQ(ok->eeprom, base.eeprom);
}

TEST(PageWriter, ManyPagesAtOnceAreAllWrittenIntact)
{
    // More pages than the writer queues at once: submitting waits for room
    // instead of losing or piling up pages.
    namespace fs = std::filesystem;
    // The random suffix keeps concurrent runs apart; remove_all clears a leftover folder of the
    // same name.
    fs::path dir = fs::temp_directory_path() / ("zylemu-pages-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    constexpr int kPages = 40;
    {
        // The writer lives in this scope, so it is destroyed before the files are read below.
        zylemu::PageWriter writer(dir.string());
        for (int i = 1; i <= kPages; ++i) {
            zylemu::Page page;
            page.serial = "ZV000001";
            page.sequence = uint32_t(i);
            page.job = uint8_t(i);
            page.copies = 1;
            page.width = 40;
            page.height = 30;
            page.time = zylemu::utcNow();
            // takeBuffer must hand back an empty buffer: 3600 bytes are appended, and the PNG must
            // hold exactly 3600.
            page.data = writer.takeBuffer(40 * 3 * 30);
            // Byte b of page i is b × i modulo 256. For example, byte 1234 of page 2 is 2468 mod
            // 256 = 164.
            for (int b = 0; b < 40 * 3 * 30; ++b) page.data.push_back(uint8_t(b * i));
            writer.submit(std::move(page));
        }
        // Waits until the queued pages are written, so that failures() counts all of them.
        writer.flush();
        EXPECT_EQ(writer.failures(), 0u);
    }
    for (int i = 1; i <= kPages; ++i) {
        char name[64];
        // For i = 7 this gives ZV000001-000007-job007: a six-digit sequence and a three-digit job.
        std::snprintf(name, sizeof name, "ZV000001-%06d-job%03d", i, i);
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(zyltest::readPngRgb((dir / (std::string(name) + ".png")).string(), rgb, w, h)) << name;
        ASSERT_EQ(rgb.size(), 3600u);
        EXPECT_EQ(rgb[1234], uint8_t(1234 * i));
        EXPECT_TRUE(fs::exists(dir / (std::string(name) + ".json")));
    }
    fs::remove_all(dir);
}

TEST(CommandTable, NumbersAndGroupsAreUnique)
{
    std::set<std::pair<int, int>> seen;
    for (const auto &c : zylemu::kCommands) {
        EXPECT_TRUE(seen.insert({c.number, c.group}).second) << c.label;
        // Only the top two bits of a group may be set.
        EXPECT_TRUE(c.group == 0x00 || c.group == 0x40 || c.group == 0x80 || c.group == 0xC0) << c.label;
    }
    // findCommand returns an optional. It is dereferenced directly because the 0x03/0x80 entry
    // must exist.
    EXPECT_EQ(zylemu::findCommand(0x03, 0x80)->label, "Get Printer Unique String Commnad");
    EXPECT_FALSE(zylemu::findCommand(0x08, 0x40).has_value());
}

}  // namespace
