// The file and memory service: the buffered reader, the integer reader and
// the exact reads the correction-table files rely on.

#include "print/file_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mot_test_files.h"

namespace {

// Ten bytes through a 4-byte buffer should arrive as refills of 4, 4 and 2, with the bytes in
// order and readerNext returning 1 for each byte.
TEST(FileAccess, BufferedReaderDeliversInBufferSizedRefills)
{
    zyltest::ScratchDir dir;
    const std::string path = dir.write("ten", "0123456789");
    zyl::FileAccess files;
    zyl::FileHandle file = nullptr;
    ASSERT_EQ(files.openRead(path.c_str(), &file), 0);

    zyl::BufferedReader reader;
    ASSERT_EQ(files.readerStart(reader, &file, 4), 1);
    std::vector<uint32_t> refills;
    std::string text;
    // The byte starts at 0xAA, so the check after the loop shows that readerNext writes 0 at the
    // end rather than leaving the byte as it was.
    uint8_t byte = 0xAA;
    while (files.readerNext(reader, &byte) == 1) {
        // Position 1 means the byte just delivered is the first of a new refill, and available
        // counts the bytes still to come in it, so available + 1 is the refill's length: 3 + 1 = 4
        // on each full refill, 1 + 1 = 2 on the last.
        if (reader.position == 1) refills.push_back(reader.available + 1);
        text.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(byte, 0);  // the end delivers 0
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(refills, (std::vector<uint32_t>{4, 4, 2}));
    files.readerEnd(reader);
    // readerEnd must clear the buffer pointer as well as release it.
    EXPECT_EQ(reader.buffer, nullptr);
    EXPECT_EQ(files.close(&file), 0);
    EXPECT_EQ(file, nullptr);
    // close clears the handle through its pointer, so a second close sees null and still reports
    // 0.
    EXPECT_EQ(files.close(&file), 0);  // closing a cleared handle is harmless
}

TEST(FileAccess, BufferedReadCountsAndUnbufferedMode)
{
    zyltest::ScratchDir dir;
    const std::string path = dir.write("ten", "0123456789");
    zyl::FileAccess files;
    // With 0 the reader runs without a buffer, with 3 a 6-byte read spans two refills, and with 64
    // the whole file fits in one.
    for (uint32_t bufferSize : {0u, 3u, 64u}) {
        SCOPED_TRACE(bufferSize);
        zyl::FileHandle file = nullptr;
        ASSERT_EQ(files.openRead(path.c_str(), &file), 0);
        zyl::BufferedReader reader;
        ASSERT_EQ(files.readerStart(reader, &file, bufferSize), 1);
        char part[16] = {};
        uint32_t count = 6;
        // A read that delivers every requested byte returns 1.
        EXPECT_EQ(files.readerRead(reader, part, &count), 1);
        EXPECT_EQ(count, 6u);
        EXPECT_EQ(std::string(part, 6), "012345");
        count = 10;
        // Only 4 of the 10 asked for remain, so the read returns 0 and writes the delivered count
        // back into count.
        EXPECT_EQ(files.readerRead(reader, part, &count), 0);
        EXPECT_EQ(count, 4u);
        EXPECT_EQ(std::string(part, 4), "6789");
        files.readerEnd(reader);
        files.close(&file);
    }
}

TEST(FileAccess, ReadIntegerTexts)
{
    struct Case {
        std::string text;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {"12,-5;+7", {12, -5, 7}},
        {"3-4", {3}},
        {"  0 0 0\n0 100 0\t0 0 0", {0, 0, 0, 0, 100, 0, 0, 0, 0}},
        {"-", {0}},
        {"abc", {}},
        {"7 \xFF"
         "8",
         {7}},  // 0xFF between numbers counts as the end
        {"7\xFF"
         "8",
         {7, 8}},                                    // ... but ending a number it is only its terminator
        {"-2147483648 4294967297 5", {INT32_MIN}},   // a value that would wrap ends the reading
        {"1 " + std::string(256, '0') + " 5", {1}},  // so does a run longer than 255
    };
    zyltest::ScratchDir dir;
    zyl::FileAccess files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.write("ints", c.text);
        zyl::FileHandle file = nullptr;
        ASSERT_EQ(files.openRead(path.c_str(), &file), 0);
        std::vector<int32_t> got;
        // The value starts at 99, so the check after the loop shows that the call which ends the
        // reading writes 0.
        int32_t value = 99;
        while (files.readInteger(file, &value) == 1) got.push_back(value);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(got, c.values);
        files.close(&file);
    }
}

TEST(FileAccess, ExactReadsWritesSizeAndFailures)
{
    zyltest::ScratchDir dir;
    zyl::FileAccess files;
    zyl::FileHandle file = nullptr;
    // A failed open returns 1 and leaves the handle null.
    EXPECT_EQ(files.openRead(dir.path("absent").c_str(), &file), 1);
    EXPECT_EQ(file, nullptr);

    ASSERT_EQ(files.createWrite(dir.path("out").c_str(), &file), 0);
    uint32_t count = 5;
    EXPECT_EQ(files.write(file, "hello", &count), 0);
    EXPECT_EQ(count, 5u);
    files.close(&file);

    ASSERT_EQ(files.openRead(dir.path("out").c_str(), &file), 0);
    uint32_t size = 0;
    EXPECT_EQ(files.size(file, &size), 0);
    EXPECT_EQ(size, 5u);
    char buf[8] = {};
    const uint16_t three = 3;
    // readExact is called here with a 16-bit count and below with a 32-bit one, so both widths
    // must compile.
    EXPECT_EQ(files.readExact(file, buf, &three), 0);
    EXPECT_EQ(std::string(buf, 3), "hel");
    const uint32_t four = 4;
    // Of the 5 bytes, 3 are consumed, so asking for 4 fails with 1.
    EXPECT_EQ(files.readExact(file, buf, &four), 1);  // only 2 left
    // The seek is to absolute offset 4, the 'o' of "hello".
    EXPECT_EQ(files.seek(file, 4), 0);
    uint8_t byte = 0;
    EXPECT_EQ(files.readByte(file, &byte), 0);
    EXPECT_EQ(byte, 'o');
    // At the end, readByte returns 1 and zeroes the byte, while readChar gives 0xFF.
    EXPECT_EQ(files.readByte(file, &byte), 1);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(files.readChar(file), 0xFF);
    files.close(&file);

    uint8_t *block = static_cast<uint8_t *>(files.allocate(64));
    ASSERT_NE(block, nullptr);
    // The block from allocate must come back zero-filled.
    EXPECT_EQ(std::vector<uint8_t>(block, block + 64), std::vector<uint8_t>(64, 0));
    files.release(block);
}

}  // namespace
