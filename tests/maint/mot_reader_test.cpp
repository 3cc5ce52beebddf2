// The S-record reader on small files written by the test: one table of
// files with the image or the result code each must give.

#include "maint/mot_reader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "bounded_call.h"
#include "mot_test_files.h"

namespace {

using zyltest::srec;
using Bytes = std::vector<uint8_t>;

// A small example spelled out by hand: 4 bytes at 0x0000 and 4 at
// 0x0010.
const std::string kLowRecord = "S107000001020304EE\r\n";
// The count 07 covers 2 address bytes, 4 data bytes and the checksum, and the checksum is the
// ones' complement of the low byte of count, address and data. Here 07+00+10+0A+0B+0C+0D = 0x45,
// giving BA; for kLowRecord 07+01+02+03+04 = 0x11 gives EE.
const std::string kHighRecord = "S10700100A0B0C0DBA\r\n";
// The image spans 0x00 to 0x13, 20 bytes, and the 12 addresses 0x04 to 0x0F that no record covers
// hold 0xFF.
const Bytes kExampleImage = {1,    2,    3,    4,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 10,   11,   12,   13};

struct MotCase {
    const char *name;
    std::string content;
    uint16_t code;
    // start and image are compared only when code is 0, so failing cases leave them at their
    // defaults.
    uint32_t start = 0;  // expected on success
    Bytes image = {};    // expected on success
};

// s is taken by value, so the shared record strings stay intact. In kLowRecord, index 17 is the
// checksum's second digit, which turns EE into EF, and index 9 is the second digit of the first
// data byte.
std::string withCharAt(std::string s, size_t index, char c)
{
    s[index] = c;
    return s;
}

const std::vector<MotCase> &cases()
{
    // Taken together, the cases expect 3001 for a malformed or refused record, 3002 for a checksum
    // that does not match, 1005 when the text ends inside a record, 3003 when no data ends up in
    // the image, and 1000 for an extent past the image limit.
    static const std::vector<MotCase> table = {
        {"example", srec(0, 0, {'h', 'd', 'r'}) + kLowRecord + kHighRecord + srec(9, 0), 0, 0, kExampleImage},
        {"reverse_order", kHighRecord + kLowRecord, 0, 0, kExampleImage},
        {"later_record_overwrites", srec(1, 0x100, {1, 2, 3}) + srec(1, 0x101, {9}), 0, 0x100, {1, 9, 3}},
        {"text_blank_lines_and_lower_case_s_skipped",
         "some text before\n\n   \t" + srec(1, 0x20, {7, 8}) + "\n# comment\n" +
             "s1050000FFFFFE\n" /* lower case: not a record */ + "  " + srec(1, 0x22, {9}),
         0,
         0x20,
         {7, 8, 9}},
        {"s5_checksum_not_checked", srec(1, 0, {5}) + "S5030001ZZ\r\n", 0, 0, {5}},
        {"termination_in_the_middle",
         srec(1, 0, {1}) + srec(9, 0) + srec(1, 1, {2}) + srec(8, 0) + srec(7, 0),
         0,
         0,
         {1, 2}},
        {"s2_and_s3_addresses",
         srec(2, 0x123456, {0xAA}) + srec(3, 0x00123458, {0xBB}),
         0,
         0x123456,
         {0xAA, 0xFF, 0xBB}},
        {"lower_case_hex_digits", "S1040000ab50\r\n", 0, 0, {0xAB}},
        {"long_header", srec(0, 0, Bytes(252, 'x')) + srec(1, 4, {1}), 0, 4, {1}},
        {"empty_data_record_adds_no_extent", srec(1, 0x0000) + srec(1, 0x50, {4}), 0, 0x50, {4}},
        {"s4_refused", srec(1, 0, {1}) + "S4030000FC\r\n", 3001},
        {"s6_refused", "S6030000FC\r\n" + srec(1, 0, {1}), 3001},
        {"type_not_a_digit", srec(1, 0, {1}) + "SX030000FC\r\n", 3001},
        {"s9_count_04", srec(1, 0, {1}) + "S9040000FB\r\n", 3001},
        {"s8_count_03", srec(1, 0, {1}) + "S803000000FC\r\n", 3001},
        {"s7_count_04", srec(1, 0, {1}) + "S7040000000000FB\r\n", 3001},
        {"s1_count_below_minimum", "S1020000FD\r\n", 3001},
        {"s3_count_below_minimum", "S30400000000FB\r\n", 3001},
        {"one_wrong_checksum_digit", withCharAt(kLowRecord, 17, 'F') + kHighRecord, 3002},
        {"non_hex_letter_in_data", "S1070000010203p4EE\r\n", 3001},
        {"non_hex_letter_keeping_the_checksum", withCharAt(kLowRecord, 9, 'G'), 3001},
        {"blank_inside_data", "S1070000010203 4EE\r\n", 3001},
        {"non_hex_in_count", "S1g70000010203\r\n", 3001},
        {"non_hex_in_address", "S10700x0010203004EE\r\n", 3001},
        {"non_hex_in_checksum", "S107000001020304EZ\r\n", 3001},
        {"non_hex_in_termination", srec(1, 0, {1}) + "S9030000F?\r\n", 3001},
        {"non_hex_in_header", "S0040000zzFB\r\n" + srec(1, 0, {1}), 3001},
        {"s0_checksum_checked", "S0030000FB\r\n" + srec(1, 0, {1}), 3002},
        {"ends_inside_a_record", kLowRecord + "S10700100A0B", 1005},
        {"ends_after_type", kLowRecord + "S1", 1005},
        {"no_record_at_all", "just text\r\n", 3003},
        {"only_header_and_termination", srec(0, 0, {'a'}) + srec(5, 1) + srec(9, 0), 3003},
        {"record_past_end_of_address_space", srec(3, 0xFFFFFFFE, {1, 2, 3}), 3003},
        {"window_beyond_image_limit", srec(3, 0, {1}) + srec(3, 0x7FFFFFFF, {1}), 1000},
    };
    return table;
}

class MotReaderTable : public ::testing::TestWithParam<MotCase> {};

// The template is declared here so the TEST_P body can pass it a lambda before its definition
// below.
template <typename Read>
void expectImageOrCode(const MotCase &c, Read read);

TEST_P(MotReaderTable, GivesImageOrCode)
{
    const MotCase &c = GetParam();
    zyltest::ScratchDir dir;
    const std::string path = dir.write("case.mot", c.content);

    // The same bytes read from the file and from memory give the same.
    for (const bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "from memory" : "from the file");
        // Both branches return the image pointer, so the one helper checks the file reader and the
        // memory reader alike.
        expectImageOrCode(c, [&](zyl::MotReader &reader, uint32_t *size, uint32_t *sum, uint32_t *start, uint32_t *end,
                                 uint16_t *code) {
            if (fromMemory)
                return reader.newImageFromMemory(reinterpret_cast<const uint8_t *>(c.content.data()),
                                                 static_cast<uint32_t>(c.content.size()), size, sum, start, end, code);
            return reader.newImage(path.c_str(), size, sum, start, end, code);
        });
    }
}

template <typename Read>
void expectImageOrCode(const MotCase &c, Read read)
{
    zyl::MotReader reader;
    // The sentinels let a failure show that size and sum are zeroed while start and end are left
    // untouched.
    uint32_t size = 77, sum = 77, start = 0xABCD, end = 0xABCD;
    uint16_t code = 0xFFFF;
    uint8_t *image = read(reader, &size, &sum, &start, &end, &code);
    EXPECT_EQ(code, c.code);
    if (c.code != 0) {
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(sum, 0u);
        EXPECT_EQ(start, 0xABCDu);
        EXPECT_EQ(end, 0xABCDu);
        return;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(start, c.start);
    // end is inclusive: for the example, 0 + 20 - 1 = 0x13.
    EXPECT_EQ(end, c.start + c.image.size() - 1);
    ASSERT_EQ(size, c.image.size());
    EXPECT_EQ(Bytes(image, image + size), c.image);
    // The sum adds every image byte, fill bytes included, as a 32-bit total.
    EXPECT_EQ(sum, std::accumulate(c.image.begin(), c.image.end(), 0u));
    zyl::MotReader::disposeImage(image);
}

// The case name becomes the test name, which is why each name holds only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, MotReaderTable, ::testing::ValuesIn(cases()),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(MotReader, ReferenceExampleSum)
{
    zyltest::ScratchDir dir;
    const std::string path = dir.write("example.mot", kLowRecord + kHighRecord);
    zyl::MotReader reader;
    uint32_t size = 0, sum = 0, start = 1, end = 0;
    uint16_t code = 1;
    uint8_t *image = reader.newImage(path.c_str(), &size, &sum, &start, &end, &code);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0x13u);
    // The data bytes give 10 + 46 = 56, and the 12 gap bytes of 0xFF give 3060, for 3116 in all.
    EXPECT_EQ(sum, 1u + 2 + 3 + 4 + 10 + 11 + 12 + 13 + 12 * 255);
    zyl::MotReader::disposeImage(image);
}

TEST(MotReader, MissingFileAndNullOutputs)
{
    zyltest::ScratchDir dir;
    zyl::MotReader reader;
    uint16_t code = 0;
    EXPECT_EQ(reader.newImage(dir.path("absent.mot").c_str(), nullptr, nullptr, nullptr, nullptr, &code), nullptr);
    EXPECT_EQ(code, 1005);
    // A null file name fails the same way as a missing file, with 1005.
    EXPECT_EQ(reader.newImage(nullptr, nullptr, nullptr, nullptr, nullptr, &code), nullptr);
    EXPECT_EQ(code, 1005);

    // A good file with every out-pointer null still gives the image.
    const std::string path = dir.write("ok.mot", kLowRecord);
    // A null code pointer is accepted as well as null size, sum, start and end.
    uint8_t *image = reader.newImage(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Bytes(image, image + 4), (Bytes{1, 2, 3, 4}));
    zyl::MotReader::disposeImage(image);
    // disposeImage must accept null.
    zyl::MotReader::disposeImage(nullptr);
}

TEST(MotReader, OnlyRegularFilesAreRead)
{
    zyltest::ScratchDir dir;
    zyltest::Fifo fifo(dir.path("fifo.mot"));
    ASSERT_TRUE(fifo.made());
    const std::string directory = dir.path("a-directory.mot");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    for (const std::string &path : {fifo.path(), directory, std::string("/dev/zero")}) {
        uint16_t code = 0;
        // The image starts as a non-null value, so the check shows each refused path writes null.
        uint8_t *image = reinterpret_cast<uint8_t *>(1);
        // A fifo without a writer can block on open and /dev/zero never ends, so each call is
        // bounded to five seconds, with the fifo's unblock given for releasing a call stuck on it.
        EXPECT_TRUE(zyltest::returnsWithin(
            std::chrono::seconds(5),
            [&] { image = zyl::MotReader().newImage(path.c_str(), nullptr, nullptr, nullptr, nullptr, &code); },
            [&] { fifo.unblock(); }))
            << path;
        EXPECT_EQ(image, nullptr) << path;
        EXPECT_EQ(code, 1005) << path;
    }
}

// A build pass over a window narrower than the file: records that start
// outside it, or start inside and run past its end, are refused without
// writing outside the image.
TEST(MotReader, BuildPassWindow)
{
    struct WindowCase {
        uint32_t lower, upper;
        uint16_t code;
    };
    // The record covers 0x10 to 0x13, and both bounds are inclusive.
    const WindowCase windows[] = {
        {0x10, 0x13, 0},     // exactly the record
        {0x0F, 0x20, 0},     // wider
        {0x11, 0x20, 3003},  // starts before the window
        {0x10, 0x12, 3003},  // would run past the window's end
        {0x00, 0x0F, 3003},  // after the window
        {0x20, 0x10, 3003},  // upper below lower
    };
    zyltest::ScratchDir dir;
    const std::string path = dir.write("w.mot", srec(1, 0x10, {1, 2, 3, 4}));
    zyl::MotReader reader;
    for (const WindowCase &w : windows) {
        SCOPED_TRACE(testing::Message() << std::hex << w.lower << ".." << w.upper);
        zyl::MotReadRequest request;
        request.fileName = path.c_str();
        // scanOnly 0 asks for the build pass, which fills an image rather than only measuring the
        // file.
        request.scanOnly = 0;
        request.lowerBound = w.lower;
        request.upperBound = w.upper;
        request.fillByte = 0x5A;
        uint16_t code = 0xFFFF;
        EXPECT_EQ(reader.run(request, &code), w.code == 0 ? 1 : 0);
        EXPECT_EQ(code, w.code);
        if (w.code != 0) {
            EXPECT_EQ(request.image, nullptr);
            EXPECT_EQ(request.imageSize, 0u);
            continue;
        }
        ASSERT_NE(request.image, nullptr);
        // Image index 0 stands for lowerBound, so the record sits at 0x10 - lower: 0 for a lower
        // bound of 0x10, 1 for 0x0F.
        const uint32_t at = 0x10 - w.lower;
        EXPECT_EQ(Bytes(request.image + at, request.image + at + 4), (Bytes{1, 2, 3, 4}));
        // The sum is 1+2+3+4 = 10 plus 0x5A for each byte of the image that no record wrote.
        EXPECT_EQ(request.imageSum, 10u + 0x5Au * (request.imageSize - 4));
        zyl::MotReader::disposeImage(request.image);
    }
}

// Reading through a tiny buffer gives the same result as the full one:
// fields that straddle a refill are read character by character.
TEST(MotReader, SmallReadBufferAcrossRefills)
{
    zyltest::ScratchDir dir;
    std::string content;
    Bytes expected;
    // Twenty S2 records of 13 bytes each follow on from 0x1000 without gaps, 260 bytes in all.
    for (uint32_t r = 0; r < 20; ++r) {
        Bytes data;
        // Values run from 0 to 259 and wrap past 255 when cast to uint8_t, so the expected bytes
        // wrap the same way.
        for (uint32_t i = 0; i < 13; ++i) data.push_back(static_cast<uint8_t>(r * 13 + i));
        content += srec(2, 0x1000 + r * 13, data);
        expected.insert(expected.end(), data.begin(), data.end());
    }
    const std::string path = dir.write("b.mot", content);
    zyl::MotReader reader;
    // Buffers of 1, 3 and 7 bytes split counts, addresses and checksums across refills, while
    // 0x40000 holds the whole file.
    for (uint32_t bufferSize : {1u, 3u, 7u, 64u, 0x40000u}) {
        SCOPED_TRACE(bufferSize);
        zyl::MotReadRequest request;
        request.fileName = path.c_str();
        request.scanOnly = 0;
        request.lowerBound = 0x1000;
        // The upper bound is the last byte written, 0x1000 + 259, since the bound is inclusive.
        request.upperBound = 0x1000 + 259;
        request.bufferSize = bufferSize;
        uint16_t code = 0xFFFF;
        ASSERT_EQ(reader.run(request, &code), 1);
        EXPECT_EQ(Bytes(request.image, request.image + request.imageSize), expected);
        zyl::MotReader::disposeImage(request.image);
    }
}

}  // namespace
