// The page sequence and printer information through the exported functions
// on a virtual printer: bounds, refusals, job numbers, the busy test, tags,
// paper selection and the colour-binding cases with real ICC profiles.

#include <filesystem>
#include <thread>

#include "bounded_call.h"
#include "damaged_profiles.h"
#include "icc_profiles.h"
#include "print_fixture.h"

namespace printe2e {
namespace {

// Each call returns 1 with code 0 when accepted and 0 with code 1006 when refused.
TEST_F(PrintE2E, ImageFormatAndCopiesBounds)
{
    start();
    struct Format {
        uint32_t format, ncomp, depth, width, height;
        int ok;
    };
    // 4096 x 4096 and 1 x 1 are the accepted edges. A side of 4097 or 0, four components, 16 bits
    // or format 5 are each refused.
    const Format formats[] = {
        {3, 3, 8, 4096, 4096, 1}, {4, 3, 8, 1, 1, 1},     {3, 3, 8, 4097, 100, 0}, {3, 3, 8, 100, 4097, 0},
        {3, 3, 8, 0, 100, 0},     {3, 4, 8, 100, 100, 0}, {3, 3, 16, 100, 100, 0}, {5, 3, 8, 100, 100, 0},
    };
    for (const Format &f : formats) {
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_imageformat(f.format, f.ncomp, f.depth, f.width, f.height, &code), f.ok)
            << f.format << " " << f.ncomp << " " << f.depth << " " << f.width << "x" << f.height;
        EXPECT_EQ(code, f.ok ? 0 : 1006);
    }
    struct Copies {
        uint32_t copies;
        int ok;
    };
    // Both edges of the copies range: 0 and 1000 are refused, 1 and 999 accepted.
    for (const Copies c : {Copies{0, 0}, Copies{1, 1}, Copies{999, 1}, Copies{1000, 0}}) {
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_copies(c.copies, &code), c.ok) << c.copies;
        EXPECT_EQ(code, c.ok ? 0 : 1006);
    }
}

TEST_F(PrintE2E, PageStartRefusalsLeaveThePrinterFree)
{
    start();
    uint16_t code = 0xFFFF, pageId = 0xFFFF;
    // Nothing to end: succeeds.
    EXPECT_EQ(zylusb_endpage(&code), 1);
    EXPECT_EQ(code, 0);
    // A write before any page start is refused.
    std::vector<uint8_t> line(1844 * 3, 7);
    uint32_t size = static_cast<uint32_t>(line.size());
    EXPECT_EQ(zylusb_write(line.data(), &size, &code), 0);
    EXPECT_EQ(code, 1006);
    // A refused write reports that none of its bytes was taken.
    EXPECT_EQ(size, 0u);

    struct Case {
        const char *name;
        bool select;
        uint16_t width, height;
    };
    // First no paper at all. Then the 1844 x 1240 paper is selected, but the declared image has
    // exchanged sides or another height. Each start is refused with 1006 and pageId set to 0.
    const Case cases[] = {
        {"no paper selected", false, 1844, 1240},
        {"width and height exchanged", true, 1240, 1844},
        {"another height", true, 1844, 1088},
    };
    for (const Case &c : cases) {
        // The first case runs before any selection; the later cases select the paper again each
        // time.
        if (c.select) selectPaper(1844, 1240, 0);
        ASSERT_EQ(zylusb_imageformat(3, 3, 8, c.width, c.height, &code), 1);
        EXPECT_EQ(zylusb_startpage(&pageId, &code), 0) << c.name;
        EXPECT_EQ(code, 1006) << c.name;
        EXPECT_EQ(pageId, 0) << c.name;
    }
    // Less than 1 admits both 0 and -1, the value SettingTags expects from stat for a command the
    // printer never got.
    EXPECT_LT(m_printer->stat("Print_Command"), 1) << "no Print Command was sent";
    // The printer is free again: a proper page goes through.
    const auto img = noiseImage(1844, 1240, 3);
    printImages({img}, 1844, 1240);
    // Page 1: none of the refused starts left a page at the printer.
    expectPage(1, img, 1844, 1240);
}

TEST_F(PrintE2E, APrinterPulledOutMidPageFailsTheWrite)
{
    start();
    selectPaper(1844, 1240, 0);
    uint16_t code = 0xFFFF, pageId = 0;
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, 1844, 1240, &code), 1);
    ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    const auto img = noiseImage(1844, 1240, 6);
    // Whole lines only: 6,859,680 / 2 is exactly 620 lines, so half is 3,429,840 bytes.
    const uint32_t half = uint32_t(img.size() / 2 / (1844 * 3)) * 1844 * 3;
    uint32_t size = half;
    ASSERT_EQ(zylusb_write(img.data(), &size, &code), 1) << code;
    // control answers with text; rfind("ok", 0) == 0 checks that the reply starts with "ok".
    ASSERT_EQ(m_printer->control("unplug").rfind("ok", 0), 0u);
    size = uint32_t(img.size()) - half;
    EXPECT_EQ(zylusb_write(img.data() + half, &size, &code), 0);
    EXPECT_NE(code, 0);
    EXPECT_EQ(size, 0u) << "nothing counts as taken";
    // The page is incomplete and cannot be completed: the page end fails
    // with the transfer error, at once.
    EXPECT_EQ(zylusb_endpage(&code), 0);
    EXPECT_EQ(code, 2600);
    // Neither the half page nor anything after the unplug reached the printer as a page.
    EXPECT_TRUE(m_printer->pages().empty());
}

TEST_F(PrintE2E, JobNumbersAndTheBusyTest)
{
    start("", 20000);  // each page stays in its job slot for 20 s, longer than the test
    selectPaper(1844, 1240, 0);
    const auto img = noiseImage(1844, 1240, 4);
    // printImages returns the page id handed out by the start: 1 and then 2 for the first two
    // pages.
    EXPECT_EQ(printImages({img}, 1844, 1240), 1);
    EXPECT_EQ(printImages({img}, 1844, 1240), 2);
    // Both job slots hold a job: the printer's status already reports it
    // busy, and the page start ends without a page id or a Print Command.
    uint16_t code = 0, pageId = 0xFFFF;
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, 1844, 1240, &code), 1);
    EXPECT_EQ(zylusb_startpage(&pageId, &code), 0);
    EXPECT_EQ(code, 2100);
    EXPECT_EQ(pageId, 0);
    // Still 2: the refused third start sent no Print Command.
    EXPECT_EQ(m_printer->stat("Print_Command"), 2);
    uint8_t jobs[18] = {};
    uint32_t length = sizeof jobs;
    // Job status is 18 bytes. The two job numbers are in bytes 0 and 2, the printer number in byte
    // 1, and bytes 10 and 17 must be nonzero.
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_JOBSTATUS, jobs, &length), 1);
    EXPECT_EQ(length, 18u);
    EXPECT_EQ(jobs[0], 1);
    EXPECT_EQ(jobs[2], 2);
    EXPECT_EQ(jobs[1], 0) << "printer number";
    EXPECT_NE(jobs[10], 0);
    EXPECT_NE(jobs[17], 0);
}

// With a null buffer, getPrinterInfo returns the full size of the tag in length, whatever length
// was passed in. Tags that cannot be read return 0 and set length to 0.
TEST_F(PrintE2E, TagSizesAndReads)
{
    start("6x9");
    struct Case {
        uint32_t tag, size;
    };
    const Case sizes[] = {{PINFTAG_PAPER, 101},    {PINFTAG_MODEL, 48},  {PINFTAG_ENGID, 267},
                          {PINFTAG_STATUS, 24},    {PINFTAG_ERRCODE, 2}, {PINFTAG_JOBSTATUS, 18},
                          {PINFTAG_UNIQUESTR, 23}, {PINFTAG_EEPDATA, 8}, {PINFTAG_ERRLOG, 61}};
    for (const Case &c : sizes) {
        uint32_t length = 5;
        EXPECT_EQ(zylusb_getPrinterInfo(c.tag, nullptr, &length), 1) << c.tag;
        EXPECT_EQ(length, c.size) << c.tag;
    }
    const uint32_t unreadable[] = {1, 17, 51, PINFTAG_PRINTMODE, PINFTAG_OPBUTTON};
    for (uint32_t tag : unreadable) {
        uint8_t buffer[300];
        uint32_t length = sizeof buffer;
        EXPECT_EQ(zylusb_getPrinterInfo(tag, buffer, &length), 0) << tag;
        EXPECT_EQ(length, 0u) << tag;
    }
    // Lengths: a short read keeps its length, a long one is cut to the size.
    uint8_t engid[1000] = {};
    uint32_t length = 5;
    // A length of 5 copies 5 bytes and stays 5; byte 5 of the zeroed buffer must still be 0. A
    // length of 1000 is cut to the tag size, 267.
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_ENGID, engid, &length), 1);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(engid[0], 7);
    EXPECT_EQ(engid[5], 0) << "nothing beyond the length";
    length = 1000;
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_ENGID, engid, &length), 1);
    EXPECT_EQ(length, 267u);

    uint8_t model[48] = {};
    length = sizeof model;
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_MODEL, model, &length), 1);
    EXPECT_EQ(model[0], 0x10);  // "0010" "0001"
    EXPECT_EQ(model[1], 0x00);
    EXPECT_EQ(model[2], 0x01);
    // The model name is read as a C string starting at byte 4.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(model + 4)), "ZYL-R7310");

    // The 6x9 media offers the two-image format with its image size.
    std::vector<std::vector<uint8_t>> expected = {
        {5, 0x34, 0x07, 0xB4, 0x0A, 1, 0, 0, 0, 0},  // 1844 x 2740
        {5, 0x34, 0x07, 0xD8, 0x04, 1, 2, 0, 0, 0},  // 1844 x 1240, cut 2
        {0, 0x34, 0x07, 0xD8, 0x04, 1, 0, 0, 0, 0},  // 1844 x 1240
    };
    // Entries are 10 bytes: width in bytes 1–2 and height in bytes 3–4, low byte first (0x0734 =
    // 1844, 0x04D8 = 1240, 0x0AB4 = 2740), and the cut mode in byte 6, as selectPaper reads them.
    EXPECT_EQ(paperList(), expected);
}

TEST_F(PrintE2E, ErrorCodeFollowsThePrinterState)
{
    start();
    uint8_t code2[2] = {9, 9};
    uint32_t length = 2;
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_ERRCODE, code2, &length), 1);
    // Both bytes are 0 in the normal state; the buffer was set to 9 so a read that copied nothing
    // would fail.
    EXPECT_EQ(code2[0] | code2[1], 0);
    // The printer is put into an error state whose two code bytes, 6 and 5, must come back through
    // the error code tag.
    ASSERT_EQ(m_printer->control("state error 6 5").rfind("ok", 0), 0u);
    length = 2;
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_ERRCODE, code2, &length), 1) << "a printer error still answers";
    EXPECT_EQ(code2[0], 6);
    EXPECT_EQ(code2[1], 5);
    uint8_t status[24];
    length = sizeof status;
    EXPECT_EQ(zylusb_getPrinterInfo(PINFTAG_STATUS, status, &length), 1);
}

// Every case is refused: it returns 0 with its own code and leaves length as it was passed. A
// selection that fails must also clear the selection made at the start, and the accepted values
// must reach the printer.
TEST_F(PrintE2E, SettingTags)
{
    start();
    selectPaper(1844, 1240, 0);
    uint8_t entry[10] = {0, 0x34, 0x07, 0xD8, 0x04, 1, 0, 0, 0, 0};
    struct Case {
        const char *name;
        uint32_t tag;
        std::vector<uint8_t> data;
        uint32_t length;
        uint16_t code;
    };
    const std::vector<uint8_t> twoBytes0 = {0, 0}, twoBytes4 = {4, 0}, twoBytes2 = {2, 0};
    // Cases: a paper entry one byte short; the two-image entry, which this media does not offer
    // and which gets 2301; print modes 0 and 4 and button 2; unique strings of 0 and 24 bytes (23
    // is accepted below); EEPROM data of 8 and 5 bytes; and the status tag, which cannot be set.
    const Case cases[] = {
        {"paper with 9 bytes", PINFTAG_PAPER, std::vector<uint8_t>(entry, entry + 10), 9, 1006},
        {"paper not offered", PINFTAG_PAPER, {5, 0x34, 0x07, 0xB4, 0x0A, 1, 0, 0, 0, 0}, 10, 2301},
        {"print mode 0", PINFTAG_PRINTMODE, twoBytes0, 2, 1006},
        {"print mode 4", PINFTAG_PRINTMODE, twoBytes4, 2, 1006},
        {"operation button 2", PINFTAG_OPBUTTON, twoBytes2, 2, 1006},
        {"unique string of 0 bytes", PINFTAG_UNIQUESTR, {'x'}, 0, 1006},
        {"unique string of 24 bytes", PINFTAG_UNIQUESTR, std::vector<uint8_t>(24, 'x'), 24, 1006},
        {"EEPROM data of 8 bytes", PINFTAG_EEPDATA, std::vector<uint8_t>(8, 'E'), 8, 1006},
        {"EEPROM data of 5 bytes", PINFTAG_EEPDATA, std::vector<uint8_t>(5, 'E'), 5, 1006},
        {"a tag that cannot be set", PINFTAG_STATUS, twoBytes0, 2, 1006},
    };
    // The unique string is read before the cases so it can be compared after them.
    uint8_t label[23] = {};
    uint32_t length = sizeof label;
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_UNIQUESTR, label, &length), 1);
    for (const Case &c : cases) {
        uint32_t len = c.length;
        uint16_t code = 0;
        EXPECT_EQ(zylusb_setPrinterInfo(c.tag, c.data.data(), &len, &code), 0) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(len, c.length) << c.name << ": the length is never changed";
    }
    // The EEPROM data tag never wrote the unique string.
    uint8_t after[23] = {};
    length = sizeof after;
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_UNIQUESTR, after, &length), 1);
    EXPECT_EQ(0, std::memcmp(label, after, 23));
    // The counter name is used as the printer records it; -1 means the command never arrived.
    EXPECT_EQ(m_printer->stat("Set_Printer_Unique_String_Commnad"), -1);

    // The failed paper selections left no paper selected.
    uint16_t code = 0, pageId = 0;
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, 1844, 1240, &code), 1);
    EXPECT_EQ(zylusb_startpage(&pageId, &code), 0);
    // Refused as if no paper had ever been chosen, although selectPaper succeeded at the start of
    // the test.
    EXPECT_EQ(code, 1006);

    // Accepted values.
    const uint8_t mode3[2] = {3, 0}, button1[2] = {1, 0};
    uint32_t two = 2;
    // Print mode 3 and button 1 are accepted with the same two-byte length.
    EXPECT_EQ(zylusb_setPrinterInfo(PINFTAG_PRINTMODE, mode3, &two, &code), 1);
    EXPECT_EQ(zylusb_setPrinterInfo(PINFTAG_OPBUTTON, button1, &two, &code), 1) << code;
    const char name[] = "NEW-LABEL-23-CHARACTERS";
    uint32_t nameLength = 23;
    // Exactly 23 characters, the size the tag reads back; the terminating zero is not counted.
    EXPECT_EQ(zylusb_setPrinterInfo(PINFTAG_UNIQUESTR, name, &nameLength, &code), 1) << code;
    length = sizeof after;
    ASSERT_EQ(zylusb_getPrinterInfo(PINFTAG_UNIQUESTR, after, &length), 1);
    EXPECT_EQ(0, std::memcmp(after, name, 23));
    // Print mode 3 travels in the Print Command.
    selectPaper(1844, 1240, 0);
    const auto img = noiseImage(1844, 1240, 8);
    printImages({img}, 1844, 1240);
    const auto page = expectPage(1, img, 1844, 1240);
    if (!page.json.empty()) {
        EXPECT_EQ(page.number("print_mode"), 3);
    }
}

// Profiles are generated into a fresh directory, with a missing path, damaged copies of the sRGB
// profile and a FIFO. Each call runs under returnsWithin; on timeout, fifo.unblock releases a read
// blocked on the FIFO, so that case cannot hang the test.
TEST_F(PrintE2E, ColourBindingWithRealProfiles)
{
    start();
    const auto dir = std::filesystem::temp_directory_path() / ("zyl-e2e-icc-" + freshSerial());
    std::filesystem::create_directories(dir);
    const auto p = zyl::test::writeAllProfiles(dir.string());
    const std::string missing = (dir / "missing.icc").string();
    const auto damaged = zyl::test::writeDamagedProfiles(p.srgb, dir.string());
    zyltest::Fifo fifo((dir / "fifo.icc").string());
    ASSERT_TRUE(fifo.made());
    struct Case {
        const char *name;
        const char *in, *out;
        int ok;
        uint16_t code;
    };
    const Case cases[] = {
        {"no profiles", nullptr, nullptr, 1, 0},
        {"sRGB to wide RGB", p.srgb.c_str(), p.wideRgb.c_str(), 1, 0},
        {"only the output profile", nullptr, p.wideRgb.c_str(), 0, 1006},
        {"only the input profile", p.srgb.c_str(), nullptr, 0, 1006},
        {"CMYK input for RGB images", p.cmyk.c_str(), p.srgb.c_str(), 0, 1006},
        {"grey output", p.srgb.c_str(), p.gray.c_str(), 0, 1006},
        {"a profile that does not exist", missing.c_str(), p.srgb.c_str(), 0, 1005},
        {"intent 7 is passed as 0", p.srgb.c_str(), p.wideRgb.c_str(), 1, 0},
        // A profile that cannot be read is the file error, not "Memory Full".
        {"input profile cut at half", damaged.cutAtHalf.c_str(), p.wideRgb.c_str(), 0, 1005},
        {"output profile with a tag out of range", p.srgb.c_str(), damaged.tagOutOfRange.c_str(), 0, 1005},
        {"a FIFO as input profile", fifo.path().c_str(), p.srgb.c_str(), 0, 1005},
    };
    for (const Case &c : cases) {
        uint16_t code = 0xFFFF;
        int ok = -1;
        EXPECT_TRUE(zyltest::returnsWithin(
            std::chrono::seconds(10),
            [&] {
                // Intent 7 is used for every case; the "intent 7 is passed as 0" row expects it to
                // be accepted.
                ok = zylusb_setIcctable(c.in, c.out, 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code);
            },
            [&] { fifo.unblock(); }))
            << c.name << " blocked";
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    // A failed colour world still installs the tables and leaves no world:
    // the page goes through the post-correction tables alone.
    uint8_t post[256];
    for (int i = 0; i < 256; ++i) post[i] = static_cast<uint8_t>(255 - i);
    uint16_t code = 0;
    // Only an output profile: the call returns 0, yet the inverting post tables are installed, as
    // the expected page 255 - b shows.
    EXPECT_EQ(zylusb_setIcctable(nullptr, p.wideRgb.c_str(), 0, nullptr, nullptr, nullptr, post, post, post, &code), 0);
    selectPaper(1844, 1240, 0);
    const auto img = noiseImage(1844, 1240, 9);
    printImages({img}, 1844, 1240);
    std::vector<uint8_t> expected = img;
    for (auto &b : expected) b = static_cast<uint8_t>(255 - b);
    expectPage(1, expected, 1844, 1240);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace printe2e
