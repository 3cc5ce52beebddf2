// The paper table, the paper list built from the printer's media list, the
// printer-information blocks, job numbers and gamma tables.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "print/gamma_curve.h"
#include "print/paper_table.h"
#include "print/printer_info_tags.h"

namespace zyl {
namespace {

// One media-list entry, holding the five fields the paper list compares.
struct Media {
    uint8_t code;
    uint16_t width, height;
    uint8_t attribute, cut;
};

// Count byte, then 10 bytes per entry: code, width and height little-endian, attribute, cut, then
// 0xEE and two zero bytes; claimed, when not negative, replaces the count byte so it can disagree
// with the entries present, and two entries make 21 bytes.
std::vector<uint8_t> mediaPayload(const std::vector<Media> &entries, int claimed = -1)
{
    std::vector<uint8_t> p(1 + entries.size() * 10, 0);
    p[0] = static_cast<uint8_t>(claimed < 0 ? entries.size() : claimed);
    for (size_t k = 0; k < entries.size(); ++k) {
        uint8_t *e = &p[1 + k * 10];
        e[0] = entries[k].code;
        e[1] = entries[k].width & 0xFF;
        e[2] = entries[k].width >> 8;
        e[3] = entries[k].height & 0xFF;
        e[4] = entries[k].height >> 8;
        e[5] = entries[k].attribute;
        e[6] = entries[k].cut;
        e[7] = 0xEE;  // unused bytes must not leak into the list
    }
    return p;
}

Media entryAt(const uint8_t *list, int k)
{
    // The k-th entry of a built list starts at 1 + 10k, after the count byte.
    const uint8_t *e = list + 1 + k * 10;
    return {e[0], static_cast<uint16_t>(e[1] | e[2] << 8), static_cast<uint16_t>(e[3] | e[4] << 8), e[5], e[6]};
}

TEST(PaperTable, WalkVisitsTheSevenRowsInOrder)
{
    std::vector<uint16_t> ids;
    uint32_t index = 0;
    // nextPaper(i) returns the row after row i, so index 0 yields row 1 and nextPaper(5) the last
    // of the seven.
    for (const PaperRecord *row = firstPaper(); row; row = nextPaper(index++)) ids.push_back(row->id);
    EXPECT_EQ(ids, (std::vector<uint16_t>{100, 200, 300, 400, 500, 600, 700}));
    EXPECT_EQ(nextPaper(6), nullptr);  // row 7 is the terminator
    EXPECT_EQ(nextPaper(7), nullptr);
    EXPECT_EQ(nextPaper(100), nullptr);
}

// findPaper takes height before width, so exchanged sizes find nothing; the two-image row 600
// matches the image height 1240 with cut 2, not the 2492 the media list reports.
TEST(PaperTable, FindByMediaImageSizeAndCutMode)
{
    struct Case {
        uint8_t media;
        uint16_t height, width;
        uint8_t cut;
        uint16_t expectedId;  // 0: no row
    };
    const Case cases[] = {
        {0, 1240, 1844, 0, 200}, {0, 1240, 1844, 4, 300}, {5, 1240, 1844, 2, 600},
        {5, 2740, 1844, 0, 500}, {1, 1088, 1548, 0, 100}, {3, 2140, 1548, 0, 700},
        {6, 2434, 1844, 0, 400}, {5, 2492, 1844, 2, 0},  // print height is no image height
        {0, 1844, 1240, 0, 0},                           // width and height exchanged
        {0, 1240, 1844, 2, 0},   {9, 1240, 1844, 0, 0},
    };
    for (const Case &c : cases) {
        const PaperRecord *row = findPaper(c.media, c.height, c.width, c.cut);
        EXPECT_EQ(row ? row->id : 0, c.expectedId) << int(c.media) << " " << c.height << "x" << c.width;
    }
}

// Five spare 0xAB bytes catch writes past kPaperListSize; a built entry keeps code, sizes,
// attribute and cut, clears bytes 7 to 9, and the rest of the block is zeroed, with the two-image
// entry's height 2492 becoming 1240; entries with no paper row are dropped, as code 9 has none and
// 1240 × 1844 is the wrong way round.
TEST(PaperList, BuiltFromTheMediaList)
{
    struct Case {
        const char *name;
        std::vector<Media> media;
        std::vector<Media> expected;
    };
    const Case cases[] = {
        {"4x6 plain and split",
         {{0, 1844, 1240, 1, 0}, {0, 1844, 1240, 1, 4}},
         {{0, 1844, 1240, 1, 0}, {0, 1844, 1240, 1, 4}}},
        {"6x9 offers the two-image entry with image sizes",
         {{5, 1844, 2740, 7, 0}, {5, 1844, 2492, 7, 2}, {0, 1844, 1240, 7, 0}},
         {{5, 1844, 2740, 7, 0}, {5, 1844, 1240, 7, 2}, {0, 1844, 1240, 7, 0}}},
        {"no matching row", {{9, 100, 100, 1, 0}, {0, 1240, 1844, 1, 0}}, {}},
        {"empty list", {}, {}},
    };
    for (const Case &c : cases) {
        uint8_t list[kPaperListSize + 5];
        std::memset(list, 0xAB, sizeof list);
        const auto payload = mediaPayload(c.media);
        EXPECT_EQ(buildPaperList(payload.data(), static_cast<uint32_t>(payload.size()), list), c.expected.size())
            << c.name;
        EXPECT_EQ(list[0], c.expected.size()) << c.name;
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const Media got = entryAt(list, static_cast<int>(k));
            EXPECT_EQ(got.code, c.expected[k].code) << c.name;
            EXPECT_EQ(got.width, c.expected[k].width) << c.name;
            EXPECT_EQ(got.height, c.expected[k].height) << c.name;
            EXPECT_EQ(got.attribute, c.expected[k].attribute) << c.name;
            EXPECT_EQ(got.cut, c.expected[k].cut) << c.name;
            EXPECT_EQ(list[1 + k * 10 + 7] | list[1 + k * 10 + 8] | list[1 + k * 10 + 9], 0) << c.name;
        }
        for (size_t i = 1 + c.expected.size() * 10; i < kPaperListSize; ++i)
            ASSERT_EQ(list[i], 0) << c.name << " byte " << i;
        EXPECT_EQ(list[kPaperListSize], 0xAB) << c.name << ": wrote past the block";
    }
}

// The count byte reports all twelve entries though only ten fit, entry 9 being the last one held;
// a count claiming three over a 21-byte payload yields two, as the payload size bounds the
// reading.
TEST(PaperList, CountsAllButHoldsTenAndReadsOnlyWhatArrived)
{
    std::vector<Media> many(12, Media{0, 1844, 1240, 1, 0});
    auto payload = mediaPayload(many);
    uint8_t list[kPaperListSize];
    EXPECT_EQ(buildPaperList(payload.data(), static_cast<uint32_t>(payload.size()), list), 12u);
    EXPECT_EQ(list[0], 12);
    EXPECT_EQ(entryAt(list, 9).width, 1844);

    // The count byte claims three entries but only two arrived.
    payload = mediaPayload({{0, 1844, 1240, 1, 0}, {0, 1844, 1240, 1, 4}}, 3);
    EXPECT_EQ(buildPaperList(payload.data(), static_cast<uint32_t>(payload.size()), list), 2u);
}

// An entry is offered only if all five fields match a list entry; bytes 7 to 9 of the query are
// ignored, and the raw 2492 height is not offered because the list holds 1240.
TEST(PaperList, OffersOnlyAnEntryEqualInAllFiveFields)
{
    const auto payload = mediaPayload({{0, 1844, 1240, 1, 0}, {5, 1844, 2492, 1, 2}});
    uint8_t list[256] = {};
    buildPaperList(payload.data(), static_cast<uint32_t>(payload.size()), list);
    struct Case {
        Media entry;
        bool offered;
    };
    const Case cases[] = {
        {{0, 1844, 1240, 1, 0}, true},  {{5, 1844, 1240, 1, 2}, true},  {{5, 1844, 2492, 1, 2}, false},
        {{0, 1844, 1240, 2, 0}, false}, {{0, 1844, 1240, 1, 4}, false}, {{0, 1240, 1844, 1, 0}, false},
        {{0, 0, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        const uint8_t entry[10] = {c.entry.code,
                                   uint8_t(c.entry.width),
                                   uint8_t(c.entry.width >> 8),
                                   uint8_t(c.entry.height),
                                   uint8_t(c.entry.height >> 8),
                                   c.entry.attribute,
                                   c.entry.cut,
                                   0x55,
                                   0x66,
                                   0x77};
        EXPECT_EQ(paperListOffers(list, sizeof list, entry), c.offered)
            << int(c.entry.code) << " " << c.entry.width << "x" << c.entry.height << " cut " << int(c.entry.cut);
    }
    // A count byte larger than the entries present stops at the zero entry.
    list[0] = 200;
    // Code 7 matches neither real entry, so the search has to run past both of them.
    const uint8_t absent[10] = {7, 1, 0, 1, 0, 0, 0};
    EXPECT_FALSE(paperListOffers(list, sizeof list, absent));
}

// Each known tag has a fixed get size and a set kind; tags outside the table, such as 1, 17, 51
// and 0xFFFF, give null.
TEST(PrinterInfoTags, GetSizesAndSetKinds)
{
    struct Case {
        uint16_t tag;
        uint16_t getSize;
        TagSet set;
    };
    const Case cases[] = {
        {0, 101, TagSet::Paper},     {2, 48, TagSet::None},
        {3, 267, TagSet::None},      {4, 24, TagSet::None},
        {7, 2, TagSet::None},        {16, 18, TagSet::None},
        {20, 0, TagSet::PrintMode},  {25, 23, TagSet::UniqueString},
        {26, 8, TagSet::EepromData}, {30, 0, TagSet::OperationButton},
        {50, 61, TagSet::None},
    };
    for (const Case &c : cases) {
        const TagInfo *t = findTag(c.tag);
        ASSERT_NE(t, nullptr) << c.tag;
        EXPECT_EQ(t->getSize, c.getSize) << t->name;
        EXPECT_EQ(t->set, c.set) << t->name;
    }
    for (uint16_t unknown : {1, 17, 51, 0xFFFF}) EXPECT_EQ(findTag(unknown), nullptr) << unknown;
}

// Eight hexadecimal digits of either case become two 16-bit values stored low byte first, so
// "A1b2" is 0xA1B2 stored as B2 A1; the name after the digits is copied to offset 4 with its
// terminator, and bytes 44 to 47 are zero.
TEST(PrinterInfoTags, ModelNumbersDecodedLittleEndian)
{
    struct Case {
        const char *digits;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {"00100001", {0x10, 0x00, 0x01, 0x00}},
        {"A1b2C3d4", {0xB2, 0xA1, 0xD4, 0xC3}},
        {"0x1G2z34", {0x10, 0x00, 0x34, 0x20}},  // a character that is no digit counts as 0
    };
    for (const Case &c : cases) {
        uint8_t payload[48] = {};
        std::memcpy(payload, c.digits, 8);
        std::memcpy(payload + 8, "ZYL-R7310", 9);
        uint8_t block[48];
        std::memset(block, 0xCC, sizeof block);
        buildModelBlock(payload, sizeof payload, block);
        EXPECT_EQ(0, std::memcmp(block, c.expected, 4)) << c.digits;
        EXPECT_EQ(0, std::memcmp(block + 4, "ZYL-R7310", 10)) << c.digits;
        EXPECT_EQ(block[44] | block[45] | block[46] | block[47], 0) << c.digits;
    }
    // A short answer: the missing bytes read as zero.
    uint8_t block[48];
    std::memset(block, 0xCC, sizeof block);
    // Only four digits arrive, so the first value is 0x0010, the second reads as 0, and every byte
    // from offset 4 on is cleared.
    buildModelBlock(reinterpret_cast<const uint8_t *>("0010"), 4, block);
    EXPECT_EQ(block[0], 0x10);
    EXPECT_EQ(block[2], 0);
    for (int i = 4; i < 48; ++i) EXPECT_EQ(block[i], 0) << i;
}

TEST(PrinterInfoTags, JobStatusAndErrorCodeBlocks)
{
    uint8_t payload[41];
    for (int i = 0; i < 41; ++i) payload[i] = static_cast<uint8_t>(100 + i);
    uint8_t block[18];
    // Traced from the expected bytes: payload bytes 24 and 25 go to block bytes 0 and 2, the
    // argument 2 fills bytes 1 and 3, and payload bytes 26 to 39 fill bytes 4 to 17.
    buildJobStatusBlock(payload, sizeof payload, 2, block);
    const uint8_t expected[18] = {124, 2, 125, 2, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139};
    EXPECT_EQ(0, std::memcmp(block, expected, 18));

    uint8_t response[51] = {1, 0, 6, 5, 0, 0, 0, 0x11, 41, 0};
    uint8_t code[2];
    // When response byte 7 is 0x11, response bytes 2 and 3 (6 and 5) are copied; with 0x00 both
    // code bytes are 0.
    buildErrorCodeBlock(response, sizeof response, code);
    EXPECT_EQ(code[0], 6);
    EXPECT_EQ(code[1], 5);
    response[7] = 0x00;  // ready: categories are not reported
    buildErrorCodeBlock(response, sizeof response, code);
    EXPECT_EQ(code[0] | code[1], 0);
}

// Normally one above the larger slot, as 3 and 7 give 8; when a slot holds 255 that would
// overflow, so the smallest number from 1 held by neither slot is used, and 255 with 1 gives 2
// while 255 with 2 gives 1.
TEST(JobNumber, OneAboveTheHigherSlotOrTheSmallestFree)
{
    struct Case {
        uint8_t a, b, expected;
    };
    const Case cases[] = {{3, 7, 8}, {7, 3, 8}, {0, 0, 1}, {255, 1, 2}, {255, 2, 1}, {1, 255, 2}, {254, 0, 255}};
    for (const Case &c : cases) EXPECT_EQ(nextJobNumber(c.a, c.b), c.expected) << int(c.a) << "," << int(c.b);
}

// The expected values fit 255 × (i / 255)^(wk / 100) cut to an integer: wk 220, entry 128 gives
// 55.98, kept as 55; wk 100 is the identity and wk 0 makes every entry 255.
TEST(Gamma, TableValues)
{
    struct Case {
        uint16_t wk;
        int index;
        uint8_t expected;
    };
    const Case cases[] = {
        {220, 64, 12}, {220, 128, 55}, {220, 192, 136}, {220, 255, 255}, {220, 0, 0},
        {45, 1, 21},   {45, 128, 186}, {0, 0, 255},     {0, 128, 255},
    };
    for (const Case &c : cases) {
        uint8_t t[256];
        makeGammaTables(c.wk, t, nullptr, nullptr);
        EXPECT_EQ(t[c.index], c.expected) << "wk " << c.wk << " entry " << c.index;
    }
    uint8_t a[256], b[256], c[256];
    makeGammaTables(100, a, b, c);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(a[i], i);
        ASSERT_EQ(b[i], i);
        ASSERT_EQ(c[i], i);
    }
    // b starts at 0x5A, so its entry 128 shows it was written while a and c were null.
    std::memset(b, 0x5A, sizeof b);
    makeGammaTables(220, nullptr, b, nullptr);  // null tables are skipped
    EXPECT_EQ(b[128], 55);
}

TEST(Gamma, VeryLargeExponentsStayOnTheCurve)
{
    // From wk 12810 on, 255 to the power wk / 100 leaves the double range.
    uint8_t below[256], above[256];
    // 12809 and 12810 sit on either side of that limit, and no entry may drop by more than one
    // across it; for very large wk entry 128 falls to 0 while entry 255 stays 255 and the table
    // never decreases.
    makeGammaTables(12809, below, nullptr, nullptr);
    makeGammaTables(12810, above, nullptr, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_LE(below[i] - above[i], 1) << "entry " << i << " jumps at the overflow";
    EXPECT_GT(above[254], 100);  // 255 x (254/255)^128.1 = 153.6
    for (uint16_t wk : {12810, 20000, 65535}) {
        uint8_t t[256];
        makeGammaTables(wk, t, nullptr, nullptr);
        EXPECT_EQ(t[0], 0) << wk;
        EXPECT_EQ(t[128], 0) << wk;
        EXPECT_EQ(t[255], 255) << wk;
        for (int i = 1; i < 256; ++i) ASSERT_LE(t[i - 1], t[i]) << "wk " << wk << " entry " << i;
    }
}

}  // namespace
}  // namespace zyl
