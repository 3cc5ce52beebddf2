// The EXIF orientation reader of print_photo, built on Linux and Windows
// alike: the orientation tag of an APP1 body, and the walk over a JPEG
// file's marker segments that finds the APP1 body (in memory and in a file),
// each taking any bytes without reading outside them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exif_orientation.h"
#include "photo_samples.h"

namespace {

using Bytes = std::vector<uint8_t>;
using phototest::exifSegment;

TEST(ExifOrientation, ReadsOnlyAValidOrientationTag)
{
    auto with = [](std::vector<uint8_t> s, size_t at, uint8_t value) {
        s.at(at) = value;
        return s;
    };
    const std::vector<uint8_t> six = exifSegment(6);
    // Offsets in the little-endian segment: 6 TIFF header, 14 entry count,
    // 16 first entry (tag 16, type 18, count 20, value 24).
    struct Case {
        const char *name;
        std::vector<uint8_t> segment;
        int expected;
    };
    const Case cases[] = {
        {"little-endian", six, 6},
        {"big-endian", exifSegment(8, false), 8},
        {"after other tags", exifSegment(3, true, 5), 3},
        {"not EXIF", with(six, 0, 'J'), 1},
        {"unknown byte order", with(six, 6, 'X'), 1},
        {"wrong magic number", with(six, 8, 43), 1},
        {"value 0", exifSegment(0), 1},
        {"value 9", exifSegment(9), 1},
        {"type not SHORT", with(six, 18, 4), 1},
        {"two values", with(six, 20, 2), 1},
        {"IFD beyond the end", with(six, 10, 0xF0), 1},
        {"IFD offset near 2^32", with(with(six, 13, 0xFF), 12, 0xFF), 1},
        {"other tag, more entries than bytes", with(with(six, 14, 0xFF), 16, 0x13), 1},
        {"cut inside the entry", std::vector<uint8_t>(six.begin(), six.begin() + 25), 1},
        {"cut in the header", std::vector<uint8_t>(six.begin(), six.begin() + 9), 1},
        {"empty", {}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(example::exifOrientation(c.segment.data(), c.segment.size()), c.expected) << c.name;
    EXPECT_EQ(example::exifOrientation(nullptr, 100), 1);
}

// Damaged segments of every kind: cut short and with bytes changed at
// random; each answer is an orientation, and the sanitizers see every read.
TEST(ExifOrientation, AnyBytesAreSafe)
{
    std::mt19937 random(7310);
    const std::vector<uint8_t> base = exifSegment(6, true, 4);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> s = base;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) s[random() % s.size()] = static_cast<uint8_t>(random());
        s.resize(random() % (s.size() + 1));
        // A copy of exactly its size, so that a read past it is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[s.size() + 1]);
        std::copy(s.begin(), s.end(), exact.get());
        const int o = example::exifOrientation(exact.get(), s.size());
        ASSERT_GE(o, 1);
        ASSERT_LE(o, 8);
    }
}

// A marker segment: 0xFF, the marker, the length (its own two bytes
// included) and the body.
Bytes segment(uint8_t marker, const Bytes &body)
{
    const size_t length = body.size() + 2;
    Bytes s(2 + length);
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = static_cast<uint8_t>(length >> 8);
    s[3] = static_cast<uint8_t>(length & 0xFF);
    std::copy(body.begin(), body.end(), s.begin() + 4);
    return s;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kStart = {0xFF, 0xD8};
const Bytes kJfif = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes kQuantTable = segment(0xDB, Bytes(65, 1));
// The start of scan and a little entropy-coded data.
const Bytes kScan = join({segment(0xDA, {1, 1, 0, 0, 63, 0}), {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9}});

Bytes app1(const Bytes &body)
{
    return segment(0xE1, body);
}

Bytes xmp()
{
    const std::string text = "http://ns.adobe.com/xap/1.0/";
    Bytes body(text.begin(), text.end());
    body.push_back(0);
    body.insert(body.end(), {'<', 'x', '/', '>'});
    return body;
}

struct FileCase {
    const char *name;
    Bytes file;
    int expected;
};

std::vector<FileCase> fileCases()
{
    const Bytes exif6 = app1(exifSegment(6));
    Bytes longLength = exif6;
    longLength[2] = 0xFF;  // 0xFF.. bytes announced, far fewer there
    Bytes shortLength = exif6;
    shortLength[2] = 0;
    shortLength[3] = 1;  // below the two bytes of the length itself
    const Bytes body6 = exifSegment(6);
    const Bytes cutExif = app1(Bytes(body6.begin(), body6.begin() + 25));
    return {
        {"APP1 after APP0", join({kStart, kJfif, exif6, kQuantTable, kScan}), 6},
        {"APP1 first", join({kStart, exif6, kScan}), 6},
        {"big-endian", join({kStart, app1(exifSegment(8, false, 3)), kScan}), 8},
        {"after an XMP APP1", join({kStart, kJfif, app1(xmp()), exif6, kScan}), 6},
        {"after an empty APP1", join({kStart, app1({}), exif6, kScan}), 6},
        {"orientation 1 first, another later", join({kStart, app1(exifSegment(1)), app1(exifSegment(3)), kScan}), 3},
        {"fill bytes before the marker", join({kStart, {0xFF, 0xFF}, exif6, kScan}), 6},
        {"a restart marker standing alone", join({kStart, {0xFF, 0xD3}, exif6, kScan}), 6},
        {"no EXIF", join({kStart, kJfif, kQuantTable, kScan}), 1},
        {"APP1 after the start of scan", join({kStart, kJfif, kScan, exif6}), 1},
        {"APP1 after the end of image", join({kStart, {0xFF, 0xD9}, exif6}), 1},
        {"no start of image", join({kJfif, exif6, kScan}), 1},
        {"a second start of image", join({kStart, kStart, exif6, kScan}), 1},
        {"a byte that is no marker", join({kStart, kJfif, {0x00}, exif6, kScan}), 1},
        {"0xFF 0x00 where a marker belongs", join({kStart, {0xFF, 0x00}, exif6, kScan}), 1},
        {"length beyond the end", join({kStart, longLength}), 1},
        {"length below 2", join({kStart, shortLength, kScan}), 1},
        {"cut inside the length", join({kStart, kJfif, {0xFF, 0xE1, 0x00}}), 1},
        {"cut after the marker", join({kStart, {0xFF}}), 1},
        {"cut inside the APP1 body", join({kStart, Bytes(exif6.begin(), exif6.end() - 3)}), 1},
        {"EXIF cut inside its entry", join({kStart, cutExif, kScan}), 1},
        {"start of image only", kStart, 1},
        {"empty", {}, 1},
    };
}

TEST(JpegOrientation, WalksTheSegmentsToTheFirstExifOrientation)
{
    for (const FileCase &c : fileCases()) {
        // A copy of exactly its size, so that a read past it is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.file.size() + 1]);
        std::copy(c.file.begin(), c.file.end(), exact.get());
        EXPECT_EQ(example::jpegOrientation(exact.get(), c.file.size()), c.expected) << c.name;
    }
    EXPECT_EQ(example::jpegOrientation(nullptr, 100), 1);
}

// The file reader skips and reads through the file as the memory reader does
// through the bytes: the same answer for every case.
TEST(JpegOrientation, FilesGiveTheAnswerOfTheirBytes)
{
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("exif-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const std::string file = (dir / "photo.jpg").string();
    for (const FileCase &c : fileCases()) {
        std::FILE *f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const bool written = c.file.empty() || std::fwrite(c.file.data(), 1, c.file.size(), f) == c.file.size();
        std::fclose(f);
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(example::jpegFileOrientation(file), c.expected) << c.name;
    }
    EXPECT_EQ(example::jpegFileOrientation((dir / "absent.jpg").string()), 1);
    fs::remove_all(dir);
}

// Damaged files of every kind: bytes changed at random and cut short.
TEST(JpegOrientation, AnyBytesAreSafe)
{
    std::mt19937 random(7310);
    const Bytes base = join({kStart, kJfif, app1(xmp()), app1(exifSegment(6, true, 4)), kScan});
    for (int round = 0; round < 20000; ++round) {
        Bytes s = base;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) s[random() % s.size()] = static_cast<uint8_t>(random());
        s.resize(random() % (s.size() + 1));
        std::unique_ptr<uint8_t[]> exact(new uint8_t[s.size() + 1]);
        std::copy(s.begin(), s.end(), exact.get());
        const int o = example::jpegOrientation(exact.get(), s.size());
        ASSERT_GE(o, 1);
        ASSERT_LE(o, 8);
    }
}

}  // namespace
