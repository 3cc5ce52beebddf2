// Gamma and sharpening files read from disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bounded_call.h"
#include "print/correction_files.h"
#include "print/file_access.h"

namespace zyl {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory under the system temp path, named from the run's random seed
// and the test name, so tests and repeated runs do not read each other's files; TearDown deletes
// it with everything inside.
class CorrectionFiles : public ::testing::Test {
protected:
    fs::path m_dir = fs::temp_directory_path() /
                     ("zyl-correction-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FileAccess m_files;

    void SetUp() override { fs::create_directories(m_dir); }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string file(const std::string &name, const std::string &bytes)
    {
        const fs::path p = m_dir / name;
        // Binary mode keeps zero and 0xFF bytes as given; the unnamed stream is closed at the end
        // of this statement, so the whole content is on disk before the path is returned.
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
};

// A gamma file holds three 256-byte tables, 768 bytes in all: longer files succeed with code 0,
// and shorter ones fail with 1005 yet still fill as many entries as they have, so 767 bytes fill
// two tables fully and 300 bytes fill one.
TEST_F(CorrectionFiles, GammaFileSizes)
{
    struct Case {
        size_t bytes;
        int ok;
        uint16_t code;
        int fullTables;  // tables filled from the file
    };
    const Case cases[] = {{768, 1, 0, 3}, {1000, 1, 0, 3}, {767, 0, 1005, 2}, {300, 0, 1005, 1}, {0, 0, 1005, 0}};
    for (const Case &c : cases) {
        std::string bytes(c.bytes, '\0');
        // The i / 256 term shifts each table by one, so table 1 starts with byte 1 (256 × 7 + 1 =
        // 1793, modulo 256) instead of repeating table 0; a table copied into the wrong slot then
        // fails.
        for (size_t i = 0; i < c.bytes; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
        const std::string name = file("gamma" + std::to_string(c.bytes), bytes);
        uint8_t t[3][256];
        // 0xEE marks entries the reader did not write.
        std::memset(t, 0xEE, sizeof t);
        // 99 is neither expected code, so a code left unchanged is caught, including a missed 0 on
        // success.
        uint16_t code = 99;
        EXPECT_EQ(readGammaFile(m_files, name.c_str(), t[0], t[1], t[2], &code), c.ok) << c.bytes;
        EXPECT_EQ(code, c.code) << c.bytes;
        for (int k = 0; k < c.fullTables; ++k)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(t[k][i], static_cast<uint8_t>(bytes[k * 256 + i])) << c.bytes << " table " << k;
    }
    // 767 bytes: the third table is filled but for its last entry.
    uint8_t t[3][256];
    std::memset(t, 0xEE, sizeof t);
    const std::string name = file("short", std::string(767, '\x11'));
    // No code pointer is passed here; only the table contents are checked.
    readGammaFile(m_files, name.c_str(), t[0], t[1], t[2], nullptr);
    EXPECT_EQ(t[2][254], 0x11);
    EXPECT_EQ(t[2][255], 0xEE);
}

// A missing file and a null path both fail with 1005, while a null table pointer fails with 1006
// even for a valid 768-byte file.
TEST_F(CorrectionFiles, GammaFileThatCannotBeRead)
{
    uint8_t t[3][256];
    uint16_t code = 0;
    EXPECT_EQ(readGammaFile(m_files, (m_dir / "missing").c_str(), t[0], t[1], t[2], &code), 0);
    EXPECT_EQ(code, 1005);
    EXPECT_EQ(readGammaFile(m_files, nullptr, t[0], t[1], t[2], &code), 0);
    EXPECT_EQ(code, 1005);
    const std::string name = file("ok", std::string(768, '\1'));
    EXPECT_EQ(readGammaFile(m_files, name.c_str(), t[0], nullptr, t[2], &code), 0);
    EXPECT_EQ(code, 1006);
}

TEST_F(CorrectionFiles, SharpeningFiles)
{
    // Sentinel left in kernel slots the reader is expected not to write.
    static constexpr int32_t kU = -777;  // left as it was
    struct Case {
        const char *name;
        std::string text;
        int ok;  // 1005 when 0
        std::vector<int32_t> k;
    };
    const std::string sevenOnes = " 1 1 1 1 1 1 1";
    const std::string eightOnes = " 1" + sevenOnes;
    const std::vector<int32_t> then8 = {1, 1, 1, 1, 1, 1, 1, 1};
    // Builds an expected kernel from head then tail, padded with kU to nine slots, so after({3},
    // then8) is 3 followed by eight ones and after({1, 0}, {}) leaves slots 2 to 8 unwritten.
    auto after = [](std::vector<int32_t> head, const std::vector<int32_t> &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        head.resize(9, kU);
        return head;
    };
    // Read off the cases: any character other than a digit or sign ends a number, a sign with no
    // digits reads as 0, runs of up to 255 characters are accepted and 256 refused, a refused or
    // missing number leaves 0 in its slot and ends reading, and nothing after the ninth is looked
    // at.
    const Case cases[] = {
        {"identity with blanks", "0 0 0 0 100 0 0 0 0", 1, {0, 0, 0, 0, 100, 0, 0, 0, 0}},
        {"signs and separators", "12,-5;+7\n1 2 3\t4 5 6 trailing 99", 1, {12, -5, 7, 1, 2, 3, 4, 5, 6}},
        {"a letter separates", "4x5" + sevenOnes, 1, {4, 5, 1, 1, 1, 1, 1, 1, 1}},
        {"a point and an exponent separate", "0.5 2e2 1 1 1 1 1", 1, {0, 5, 2, 2, 1, 1, 1, 1, 1}},
        {"3-4 is one number", "3-4" + eightOnes, 1, after({3}, then8)},
        {"digits after an inner sign are not converted", "3-99999999999" + eightOnes, 1, after({3}, then8)},
        {"a sign alone gives 0", "- + --1 +-5 1 1 1 1 1", 1, {0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {"0xFF ending a number only ends it",
         "7\xFF"
         "8 1 1 1 1 1 1 1",
         1,
         {7, 8, 1, 1, 1, 1, 1, 1, 1}},
        {"0xFF after the ninth", "1 2 3 4 5 6 7 8 9\xFF garbage", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"more than nine", "1 2 3 4 5 6 7 8 9 10 11", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a bad tenth is ignored", "1 2 3 4 5 6 7 8 9 99999999999", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"32-bit extremes",
         "2147483647 -2147483648 +2147483647 0 0 0 0 0 0",
         1,
         {2147483647, INT32_MIN, 2147483647, 0, 0, 0, 0, 0, 0}},
        {"a run of 255 characters", std::string(253, '0') + "12" + eightOnes, 1, after({12}, then8)},
        {"a run of 255 signs", std::string(255, '-') + eightOnes, 1, after({0}, then8)},
        // Fewer than nine: the ones read stay, the missing one is 0.
        {"eight numbers", "1 2 3 4 5 6 7 8", 0, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {"an empty file", "", 0, after({0}, {})},
        {"no number at all", "abc;,", 0, after({0}, {})},
        {"0xFF looking for a number ends the file", "1 2 3 4 \xFF 5 6 7 8 9", 0, {1, 2, 3, 4, 0, kU, kU, kU, kU}},
        // Refused numbers count as missing.
        {"one past the largest", "1 2147483648" + sevenOnes, 0, after({1, 0}, {})},
        {"one past the smallest", "1 -2147483649" + sevenOnes, 0, after({1, 0}, {})},
        {"a number that wraps to a small one", "4294967297" + eightOnes, 0, after({0}, {})},
        {"a run of 256 characters", "5 " + std::string(254, '0') + "12" + sevenOnes, 0, after({5, 0}, {})},
        {"a run of 256 signs", std::string(256, '+') + eightOnes, 0, after({0}, {})},
        {"a refused ninth", "1 2 3 4 5 6 7 8 12345678901234567890", 0, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case typed with the wrong count fails here rather than in a confusing vector
        // comparison.
        ASSERT_EQ(c.k.size(), 9u);
        // Every case reuses the name mtf, so each write replaces the previous case's file.
        const std::string name = file("mtf", c.text);
        int32_t k[9];
        for (auto &v : k) v = kU;
        uint16_t code = 99;
        EXPECT_EQ(readMtfFile(m_files, name.c_str(), k, &code), c.ok);
        // Code 0 goes with success and 1005 with every failure in this table.
        EXPECT_EQ(code, c.ok ? 0 : 1005);
        EXPECT_EQ(std::vector<int32_t>(k, k + 9), c.k);
    }
}

// A fifo, a directory and /dev/zero are all refused with 1005; opening a fifo or reading /dev/zero
// could wait or run without end, so the calls run under a five-second bound with a callback that
// unblocks the fifo.
TEST_F(CorrectionFiles, OnlyRegularFilesAreRead)
{
    zyltest::Fifo fifo((m_dir / "fifo").string());
    ASSERT_TRUE(fifo.made());
    fs::create_directory(m_dir / "a-directory");
    for (const std::string &path : {fifo.path(), (m_dir / "a-directory").string(), std::string("/dev/zero")}) {
        uint8_t t[3][256];
        int32_t k[9] = {};
        uint16_t gammaCode = 0, mtfCode = 0;
        // -1 is neither result, so a call that never returned is not mistaken for a refusal.
        int gammaOk = -1, mtfOk = -1;
        EXPECT_TRUE(zyltest::returnsWithin(
            std::chrono::seconds(5),
            [&] {
                gammaOk = readGammaFile(m_files, path.c_str(), t[0], t[1], t[2], &gammaCode);
                mtfOk = readMtfFile(m_files, path.c_str(), k, &mtfCode);
            },
            [&] { fifo.unblock(); }))
            << path;
        EXPECT_EQ(gammaOk, 0) << path;
        EXPECT_EQ(gammaCode, 1005) << path;
        EXPECT_EQ(mtfOk, 0) << path;
        EXPECT_EQ(mtfCode, 1005) << path;
    }
}

// A null path is not an error: the kernel becomes the identity, 100 at the centre and 0 elsewhere,
// with code 0; a missing file still fails with 1005 and a null kernel with 1006.
TEST_F(CorrectionFiles, SharpeningWithoutAFile)
{
    int32_t k[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    uint16_t code = 99;
    EXPECT_EQ(readMtfFile(m_files, nullptr, k, &code), 1);
    EXPECT_EQ(code, 0);
    const int32_t identity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(k, identity, sizeof k));
    EXPECT_EQ(readMtfFile(m_files, (m_dir / "missing").c_str(), k, &code), 0);
    EXPECT_EQ(code, 1005);
    EXPECT_EQ(readMtfFile(m_files, nullptr, nullptr, &code), 0);
    EXPECT_EQ(code, 1006);
}

}  // namespace
}  // namespace zyl
