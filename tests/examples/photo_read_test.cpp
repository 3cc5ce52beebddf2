// Reading photos as print_photo does on Linux: PNG of every colour type and
// depth, JPEG turned upright by its EXIF orientation (the EXIF reader itself:
// exif_orientation_test.cpp).

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>

#include "photo_file.h"
#include "photo_files.h"
#include "png_cases.h"

namespace {

namespace fs = std::filesystem;
using phototest::exifSegment;

class PhotoFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and the test name make the directory unique, so parallel runs and
        // separate tests don't share files.
        m_dir = fs::temp_directory_path() /
                ("photo-read-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    // TearDown runs even after a failed assertion, so the files are removed either way.
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const std::string &name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

// A 2 x 1 PNG written by libpng from raw rows of the given colour type and
// depth.
bool writeRawPng(const std::string &path, const phototest::PngCase &c)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // With null error handlers libpng uses its defaults, and an error in any later call longjmps
    // back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero only when libpng jumps here after an error; the structs and file are
    // released and the write reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    std::vector<png_color> palette;
    for (const auto &p : c.palette) palette.push_back({p[0], p[1], p[2]});
    png_init_io(png, f);
    png_set_IHDR(png, info, 2, 1, c.depth, c.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette and tRNS alphas are written only when the case supplies them, so the same writer
    // covers plain, paletted and transparent kinds.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!c.alphas.empty()) png_set_tRNS(png, info, c.alphas.data(), static_cast<int>(c.alphas.size()), nullptr);
    png_write_info(png, info);
    // The image is one row high, so c.row must hold both pixels already packed for the case's
    // depth.
    png_write_row(png, c.row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

TEST_F(PhotoFiles, EveryKindOfPngBecomesRgbOverWhite)
{
    // All cases reuse one path; each write replaces the previous file.
    for (const phototest::PngCase &c : phototest::pngCases()) {
        const std::string file = path("p.png");
        ASSERT_TRUE(writeRawPng(file, c)) << c.name;
        example::Image image;
        example::PhotoInfo info;
        std::string error;
        ASSERT_TRUE(example::readPhoto(file, image, info, error)) << c.name << ": " << error;
        EXPECT_STREQ(info.kind, "PNG");
        EXPECT_EQ(image.width, 2u) << c.name;
        // Pixels must match the case's expected RGB exactly, with any transparency already
        // resolved.
        EXPECT_EQ(image.rgb, c.rgb) << c.name;
    }
}

// Each orientation against the stored pixels turned and mirrored by hand.
TEST_F(PhotoFiles, JpegIsTurnedUprightByEveryExifOrientation)
{
    using phototest::mirror;
    using phototest::turnClockwise;
    const std::string plain = path("plain.jpg");
    // The reference is decoded from a written JPEG, not taken from quadrants(), because
    // compression alters pixels; both decodes then see the same stored data, so the comparison can
    // be exact.
    ASSERT_TRUE(phototest::writeJpeg(plain, phototest::quadrants(48, 32)));
    example::Image stored;
    ASSERT_TRUE(phototest::decodeJpegAsStored(plain, stored));
    const example::Image cw = turnClockwise(stored);
    // Index 0 is left empty so the orientation indexes directly: 3 is two clockwise turns, 6 one,
    // and 8 three; 2 and 4 mirror the stored image, and 5 and 7 mirror the turned one.
    const example::Image expected[9] = {{},
                                        stored,
                                        mirror(stored, true),
                                        turnClockwise(cw),
                                        mirror(stored, false),
                                        mirror(cw, true),
                                        cw,
                                        mirror(cw, false),
                                        turnClockwise(turnClockwise(cw))};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (bool little : {true, false}) {
            const std::string file = path("o.jpg");
            // With 3 entries the orientation tag follows two other tags in the EXIF block, for
            // both byte orders.
            ASSERT_TRUE(phototest::writeJpeg(file, phototest::quadrants(48, 32), exifSegment(orientation, little, 3)));
            example::Image image;
            example::PhotoInfo info;
            std::string error;
            ASSERT_TRUE(example::readPhoto(file, image, info, error)) << error;
            EXPECT_STREQ(info.kind, "JPEG");
            EXPECT_EQ(info.orientation, orientation);
            // For orientations 5 to 8 the expected width becomes 32, so a missing turn shows up
            // before the pixel comparison.
            EXPECT_EQ(image.width, expected[orientation].width) << orientation;
            // Comparing with == inside EXPECT_TRUE makes a mismatch report only the orientation
            // and byte order, not the whole pixel buffer.
            EXPECT_TRUE(image.rgb == expected[orientation].rgb)
                << "orientation " << orientation << " little " << little;
        }
    }
}

TEST_F(PhotoFiles, FilesThatAreNoPhotoAreRefusedWithAReason)
{
    // The bytes of a whole JPEG are read back so that a prefix of it can serve as a damaged file.
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(phototest::writeJpeg(path("whole.jpg"), phototest::quadrants(64, 64)));
    {
        std::FILE *f = std::fopen(path("whole.jpg").c_str(), "rb");
        int c;
        while ((c = std::fgetc(f)) != EOF) jpeg.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    struct Case {
        const char *name;
        std::string content;
        const char *reason;
    };
    const Case cases[] = {
        {"text", "hello, not a photo", "is neither a PNG nor a JPEG file"},
        {"empty", "", "is neither a PNG nor a JPEG file"},
        {"jpeg cut after its header", std::string(jpeg.begin(), jpeg.begin() + 200), "is damaged"},
        {"jpeg start only", std::string("\xFF\xD8\xFF\xE0", 4), "is damaged"},
    };
    for (const Case &c : cases) {
        const std::string file = path("bad");
        std::FILE *f = std::fopen(file.c_str(), "wb");
        std::fwrite(c.content.data(), 1, c.content.size(), f);
        std::fclose(f);
        example::Image image;
        example::PhotoInfo info;
        std::string error;
        EXPECT_FALSE(example::readPhoto(file, image, info, error)) << c.name;
        // Only a substring of the error is required, so the message can carry the path or more
        // detail.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    example::Image image;
    example::PhotoInfo info;
    // A path that was never written must fail with an error that mentions "cannot open".
    EXPECT_FALSE(example::readPhoto(path("absent.jpg"), image, info, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
