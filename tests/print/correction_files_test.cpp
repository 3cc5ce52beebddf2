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

class CorrectionFiles : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("zyl-correction-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FileAccess files;

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string &name, const std::string &bytes)
    {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
};

TEST_F(CorrectionFiles, GammaFileSizes)
{
    struct Case {
        size_t bytes;
        int ok;
        uint16_t code;
        int fullTables; // tables filled from the file
    };
    const Case cases[] = {{768, 1, 0, 3}, {1000, 1, 0, 3}, {767, 0, 1005, 2}, {300, 0, 1005, 1}, {0, 0, 1005, 0}};
    for (const Case &c : cases) {
        std::string bytes(c.bytes, '\0');
        for (size_t i = 0; i < c.bytes; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 256);
        const std::string name = file("gamma" + std::to_string(c.bytes), bytes);
        uint8_t t[3][256];
        std::memset(t, 0xEE, sizeof t);
        uint16_t code = 99;
        EXPECT_EQ(readGammaFile(files, name.c_str(), t[0], t[1], t[2], &code), c.ok) << c.bytes;
        EXPECT_EQ(code, c.code) << c.bytes;
        for (int k = 0; k < c.fullTables; ++k)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(t[k][i], static_cast<uint8_t>(bytes[k * 256 + i])) << c.bytes << " table " << k;
    }
    // 767 bytes: the third table is filled but for its last entry.
    uint8_t t[3][256];
    std::memset(t, 0xEE, sizeof t);
    const std::string name = file("short", std::string(767, '\x11'));
    readGammaFile(files, name.c_str(), t[0], t[1], t[2], nullptr);
    EXPECT_EQ(t[2][254], 0x11);
    EXPECT_EQ(t[2][255], 0xEE);
}

TEST_F(CorrectionFiles, GammaFileThatCannotBeRead)
{
    uint8_t t[3][256];
    uint16_t code = 0;
    EXPECT_EQ(readGammaFile(files, (dir / "missing").c_str(), t[0], t[1], t[2], &code), 0);
    EXPECT_EQ(code, 1005);
    EXPECT_EQ(readGammaFile(files, nullptr, t[0], t[1], t[2], &code), 0);
    EXPECT_EQ(code, 1005);
    const std::string name = file("ok", std::string(768, '\1'));
    EXPECT_EQ(readGammaFile(files, name.c_str(), t[0], nullptr, t[2], &code), 0);
    EXPECT_EQ(code, 1006);
}

TEST_F(CorrectionFiles, SharpeningFiles)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<int32_t> expected; // the nine values stored; empty: refused with 1005
    };
    const std::string nineOnes = " 1 1 1 1 1 1 1 1";
    const Case cases[] = {
        {"identity with blanks", "0 0 0 0 100 0 0 0 0", {0, 0, 0, 0, 100, 0, 0, 0, 0}},
        {"signs and separators", "12,-5;+7\n1 2 3\t4 5 6 trailing 99", {12, -5, 7, 1, 2, 3, 4, 5, 6}},
        {"32-bit extremes", "2147483647 -2147483648 0 0 0 0 0 0 0", {2147483647, INT32_MIN, 0, 0, 0, 0, 0, 0, 0}},
        {"0xFF ends the text after nine", std::string("1 2 3 4 5 6 7 8 9\xFF garbage"), {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"eight numbers", "1 2 3 4 5 6 7 8", {}},
        {"0xFF ends the file", std::string("1 2 3 4 \xFF 5 6 7 8 9"), {}},
        {"a decimal point", "0.5" + nineOnes, {}},
        {"an exponent", "2e2" + nineOnes, {}},
        {"a lone sign", "-" + nineOnes, {}},
        {"a sign inside a number", "3-4" + nineOnes, {}},
        {"signs between numbers", "0-25-0" + nineOnes, {}},
        {"a 20-digit number", "12345678901234567890" + nineOnes, {}},
        {"a 300-digit number", std::string(300, '7') + nineOnes, {}},
        {"one past the largest", "2147483648" + nineOnes, {}},
        {"one past the smallest", "-2147483649" + nineOnes, {}},
        {"a letter between numbers", "1 x 2 3 4 5 6 7 8 9", {}},
        {"a malformed ninth number", "1 2 3 4 5 6 7 8 9.5", {}},
        {"two signs", "--1" + nineOnes, {}},
    };
    for (const Case &c : cases) {
        const std::string name = file("mtf", c.text);
        int32_t k[9];
        for (auto &v : k)
            v = -777;
        uint16_t code = 99;
        const int ok = readMtfFile(files, name.c_str(), k, &code);
        EXPECT_EQ(ok, c.expected.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(code, c.expected.empty() ? 1005 : 0) << c.name;
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(k[i], c.expected.empty() ? -777 : c.expected[i]) << c.name << " value " << i;
    }
}

TEST_F(CorrectionFiles, OnlyRegularFilesAreRead)
{
    zyltest::Fifo fifo((dir / "fifo").string());
    ASSERT_TRUE(fifo.made());
    fs::create_directory(dir / "a-directory");
    for (const std::string &path : {fifo.path(), (dir / "a-directory").string(), std::string("/dev/zero")}) {
        uint8_t t[3][256];
        int32_t k[9] = {};
        uint16_t gammaCode = 0, mtfCode = 0;
        int gammaOk = -1, mtfOk = -1;
        EXPECT_TRUE(zyltest::returnsWithin(
            std::chrono::seconds(5),
            [&] {
                gammaOk = readGammaFile(files, path.c_str(), t[0], t[1], t[2], &gammaCode);
                mtfOk = readMtfFile(files, path.c_str(), k, &mtfCode);
            },
            [&] { fifo.unblock(); }))
            << path;
        EXPECT_EQ(gammaOk, 0) << path;
        EXPECT_EQ(gammaCode, 1005) << path;
        EXPECT_EQ(mtfOk, 0) << path;
        EXPECT_EQ(mtfCode, 1005) << path;
    }
}

TEST_F(CorrectionFiles, SharpeningWithoutAFile)
{
    int32_t k[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    uint16_t code = 99;
    EXPECT_EQ(readMtfFile(files, nullptr, k, &code), 1);
    EXPECT_EQ(code, 0);
    const int32_t identity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(k, identity, sizeof k));
    EXPECT_EQ(readMtfFile(files, (dir / "missing").c_str(), k, &code), 0);
    EXPECT_EQ(code, 1005);
    EXPECT_EQ(readMtfFile(files, nullptr, nullptr, &code), 0);
    EXPECT_EQ(code, 1006);
}

} // namespace
} // namespace zyl
