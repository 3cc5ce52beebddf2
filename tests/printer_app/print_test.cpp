// Printing through the application: each document format arrives at the
// virtual printer as one page of the paper's size with the content the fit
// and colour steps make; copies, scaling and turning act as they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app_fixture.h"

using namespace zylapptest;
using zylapp::RgbImage;
using zylapp::Scaling;
using zylapp::Turn;

namespace {

constexpr uint32_t kWidth = 1844, kHeight = 1240;  // 4x6 paper in printer pixels

class PrintTest : public ::testing::Test {
protected:
    PrinterApp m_app;
    std::string m_dir = m_app.dir();

    // Prints and returns the one page the printer wrote, checking the job completed.
    zyltest::PageFile printOne(const std::string &file, const std::string &format, const Options &options = {})
    {
        const size_t before = m_app.printer().pages().size();
        const int id = m_app.submit(file, format, options);
        EXPECT_GT(id, 0);
        const JobState s = m_app.waitForJob(id, std::chrono::seconds(120));
        EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message << "\n" << m_app.logText();
        const auto pages = m_app.printer().waitForPages(before + 1, std::chrono::seconds(30));
        EXPECT_EQ(pages.size(), before + 1);
        return pages.empty() ? zyltest::PageFile{} : pages.back();
    }

    RgbImage received(const zyltest::PageFile &page)
    {
        RgbImage img;
        EXPECT_TRUE(zyltest::readPngRgb(page.pngPath, img.rgb, img.width, img.height));
        return img;
    }
};

struct FormatCase {
    const char *name;
    const char *format;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormatTest : public PrintTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, OnePageOfThePaperMatchingTheReference)
{
    const FormatCase c = GetParam();
    const RgbImage picture = testPicture(1500, 1000);
    std::string file = m_dir + "/photo";
    RgbImage reference;
    if (std::string(c.format) == "image/jpeg") {
        file += ".jpg";
        writeJpeg(file, picture);
        reference = referencePage(file, false, kWidth, kHeight, Scaling::Fill, Turn::Auto);
    } else if (std::string(c.format) == "image/png") {
        file += ".png";
        writePng(file, picture);
        reference = referencePage(file, true, kWidth, kHeight, Scaling::Fill, Turn::Auto);
    } else {
        // A portrait 4x6 raster at 300 dpi, as IPP clients send it.
        const RgbImage raster = testPicture(1200, 1800);
        file += ".pwg";
        writePwgRaster(file, raster, 300);
        zylapp::FitPlan plan = zylapp::planFit(1200, 1800, kWidth, kHeight, Scaling::Fill, Turn::Auto);
        plan.reduce = 1;
        reference = colourMatched(zylapp::renderPage(raster, plan));
    }
    const zyltest::PageFile page = printOne(file, c.format);
    EXPECT_EQ(page.number("width"), kWidth);
    EXPECT_EQ(page.number("height"), kHeight);
    EXPECT_EQ(page.number("media_code"), 0);
    EXPECT_EQ(page.number("copies"), 1);
    const RgbImage got = received(page);
    const Difference d = compare(got.rgb, reference.rgb);
    EXPECT_LE(d.maximum, 3) << c.name;
    EXPECT_LT(d.mean, 0.5) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(FormatCase{"jpeg", "image/jpeg"}, FormatCase{"png", "image/png"},
                                           FormatCase{"pwg", "image/pwg-raster"}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(PrintTest, TwoCopiesAreMadeByThePrinter)
{
    const std::string file = m_dir + "/photo.jpg";
    writeJpeg(file, testPicture(600, 400));
    const zyltest::PageFile page = printOne(file, "image/jpeg", {{"copies", "2"}});
    EXPECT_EQ(page.number("copies"), 2);
    EXPECT_EQ(m_app.printer().pages().size(), 1u);
}

// A picture twice as wide as high on 4x6 paper (about 3:2): fit leaves white
// bands above and below, fill covers the paper and crops the sides.
TEST_F(PrintTest, FitLeavesWhiteBandsAndFillCoversThePaper)
{
    RgbImage picture;
    picture.width = 800;
    picture.height = 400;
    picture.rgb.assign(800 * 400 * 3, 0);
    for (size_t i = 0; i < picture.rgb.size(); i += 3) picture.rgb[i] = 200;  // dark red all over
    const std::string file = m_dir + "/wide.png";
    writePng(file, picture);

    const RgbImage fit = received(printOne(file, "image/png", {{"print-scaling", "fit"}}));
    const RgbImage fill = received(printOne(file, "image/png", {{"print-scaling", "fill"}}));
    auto pixel = [](const RgbImage &img, uint32_t x, uint32_t y) { return &img.rgb[(size_t(y) * img.width + x) * 3]; };
    // Fit: the picture is 1844 x 922, centred: rows 0-158 and 1082-1239 stay white.
    for (uint32_t y : {0u, 100u, 1200u, 1239u}) EXPECT_GE(pixel(fit, 900, y)[1], 250) << "fit row " << y;
    EXPECT_LT(pixel(fit, 900, 620)[1], 50);
    // Fill: no white anywhere on the border.
    for (uint32_t y : {0u, 100u, 1200u, 1239u})
        for (uint32_t x : {0u, 900u, 1843u}) EXPECT_LT(pixel(fill, x, y)[1], 50) << "fill " << x << "," << y;
    EXPECT_EQ(compare(fill.rgb, referencePage(file, true, kWidth, kHeight, Scaling::Fill, Turn::Auto).rgb).maximum <= 3,
              true);
    EXPECT_EQ(compare(fit.rgb, referencePage(file, true, kWidth, kHeight, Scaling::Fit, Turn::Auto).rgb).maximum <= 3,
              true);
}

// A portrait photo, red in its upper half and blue in its lower half, is
// turned a quarter counter-clockwise onto the landscape 4x6 image (as CUPS's
// portrait raster pages are, see planFit): its top ends up on the left.
TEST_F(PrintTest, PortraitPhotoIsTurnedOntoLandscapePaper)
{
    RgbImage picture;
    picture.width = 400;
    picture.height = 600;
    picture.rgb.resize(400 * 600 * 3);
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 400; ++x) {
            uint8_t *p = &picture.rgb[(size_t(y) * 400 + x) * 3];
            p[0] = y < 300 ? 230 : 20;
            p[1] = 20;
            p[2] = y < 300 ? 20 : 230;
        }
    const std::string file = m_dir + "/portrait.jpg";
    writeJpeg(file, picture, 95);
    const zyltest::PageFile page = printOne(file, "image/jpeg");
    const RgbImage got = received(page);
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);
    auto at = [&](uint32_t x, uint32_t y) { return &got.rgb[(size_t(y) * got.width + x) * 3]; };
    EXPECT_GT(at(200, 620)[0], at(200, 620)[2] + 100) << "left half should be the red top";
    EXPECT_GT(at(1600, 620)[2], at(1600, 620)[0] + 100) << "right half should be the blue bottom";
    EXPECT_LE(compare(got.rgb, referencePage(file, false, kWidth, kHeight, Scaling::Fill, Turn::Auto).rgb).maximum, 3);
}

// The same picture stored landscape with EXIF orientation 6 (shown turned a
// quarter clockwise, so portrait: red top, blue bottom) is turned onto the
// landscape 4x6 image like a portrait photo: its red top on the left.
TEST_F(PrintTest, JpegIsPrintedTheWayItsExifOrientationShowsIt)
{
    RgbImage stored;
    stored.width = 600;
    stored.height = 400;
    stored.rgb.resize(600 * 400 * 3);
    for (uint32_t y = 0; y < 400; ++y)
        for (uint32_t x = 0; x < 600; ++x) {
            uint8_t *p = &stored.rgb[(size_t(y) * 600 + x) * 3];
            p[0] = x < 300 ? 230 : 20;  // stored: red left, blue right
            p[1] = 20;
            p[2] = x < 300 ? 20 : 230;
        }
    // An APP1 EXIF body: little-endian TIFF header, IFD0 with one entry,
    // Orientation (0x0112) SHORT 1 = 6.
    const std::vector<uint8_t> exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                       0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0};
    const std::string file = m_dir + "/turned.jpg";
    writeJpeg(file, stored, exif);
    const RgbImage got = received(printOne(file, "image/jpeg"));
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);
    auto at = [&](uint32_t x, uint32_t y) { return &got.rgb[(size_t(y) * got.width + x) * 3]; };
    EXPECT_GT(at(200, 620)[0], at(200, 620)[2] + 100) << "left half should be the red top";
    EXPECT_GT(at(1600, 620)[2], at(1600, 620)[0] + 100) << "right half should be the blue bottom";
}

// Bordered media (media-col with 3 mm margins, as a CUPS queue sends for
// its "4x6" size): the picture is fitted inside the margins, the border white.
TEST_F(PrintTest, BorderedMediaLeavesAWhiteBorderOfItsMargins)
{
    const std::string file = m_dir + "/photo.jpg";
    writeJpeg(file, testPicture(1500, 1000));
    const RgbImage got =
        received(printOne(file, "image/jpeg",
                          {{"media-col", "{media-size={x-dimension=10160 y-dimension=15240} media-bottom-margin=300 "
                                         "media-left-margin=300 media-right-margin=300 media-top-margin=300}"}}));
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);
    // 3 mm at 300 dpi: 35 pixels on every side.
    constexpr uint32_t kM = 35;
    zylapp::FittingTarget inner(kWidth - 2 * kM, kHeight - 2 * kM, Scaling::Fill, Turn::Auto);
    std::string error;
    ASSERT_TRUE(zylapp::readJpeg(file, inner, error)) << error;
    const RgbImage reference = colourMatched(zylapp::placeOnPage(inner.page(), kWidth, kHeight, kM, kM));
    EXPECT_LE(compare(got.rgb, reference.rgb).maximum, 3);
    auto at = [&](uint32_t x, uint32_t y) { return &got.rgb[(size_t(y) * got.width + x) * 3]; };
    for (auto [x, y] : {std::pair{10u, 620u}, {1833u, 620u}, {900u, 10u}, {900u, 1229u}})
        EXPECT_GE(std::min({at(x, y)[0], at(x, y)[1], at(x, y)[2]}), 250) << x << "," << y;
}

// A raster page of a size none of the papers has (Letter, as CUPS renders a
// document without a media) is fitted whole onto the loaded paper.
TEST_F(PrintTest, LetterRasterIsFittedWholeOntoTheLoadedPaper)
{
    const RgbImage letter = testPicture(2550, 3300);
    const std::string file = m_dir + "/letter.pwg";
    writePwgRaster(file, letter, 300);
    const RgbImage got = received(printOne(file, "image/pwg-raster"));
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);
    const RgbImage reference = colourMatched(
        zylapp::renderPage(letter, zylapp::planFit(2550, 3300, kWidth, kHeight, Scaling::Fit, Turn::Auto)));
    // Averaged down while arriving, so close to the direct rendering, not equal.
    const Difference d = compare(got.rgb, reference.rgb);
    EXPECT_LT(d.mean, 4.0);
    // Fit: white bands on the short sides, nothing cut off.
    auto at = [&](uint32_t x, uint32_t y) { return &got.rgb[(size_t(y) * got.width + x) * 3]; };
    EXPECT_GE(at(20, 620)[1], 250);
    EXPECT_GE(at(1823, 620)[1], 250);
}

}  // namespace

namespace {

long peakResidentKb(int pid)
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// A 6000 x 4000 photo prints with the application's peak resident memory
// below 300 MB: the rows are averaged down as they are decoded, the full
// picture is never held. Sanitizer builds keep shadow memory and freed
// blocks, so there the figure is only reported.
TEST(Memory, LargePhotoPrintsInBoundedMemory)
{
    PrinterApp app;
    const std::string file = app.dir() + "/large.jpg";
    writeJpeg(file, testPicture(6000, 4000), 92);
    const long before = peakResidentKb(app.pid());
    const int id = app.submit(file, "image/jpeg");
    const JobState s = app.waitForJob(id, std::chrono::seconds(180));
    EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message;
    EXPECT_EQ(app.printer().waitForPages(1, std::chrono::seconds(30)).size(), 1u);
    const long peak = peakResidentKb(app.pid());
    ASSERT_GT(peak, 0);
    std::printf("zyl-printer-app VmHWM: %ld kB before the job, %ld kB after printing a 6000 x 4000 JPEG\n", before,
                peak);
    ::testing::Test::RecordProperty("vmhwm_kb", static_cast<int>(peak));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(peak, 300L * 1024);
#endif
}

// A 16 KB progressive JPEG whose header claims 16384 x 16384 would make
// libjpeg keep 0.8 GB of coefficients: the job is aborted before that memory
// is taken, and the server's peak memory stays where it was.
TEST(Memory, ProgressiveJpegBeyondTheBoundIsAbortedWithoutTakingTheMemory)
{
    PrinterApp app;
    const std::string file = app.dir() + "/claims.jpg";
    writeJpeg(file, testPicture(96, 96), {}, true);
    claimJpegSize(file, 16384, 16384);
    // Warm up the server with an ordinary job first, so its own peak is reached.
    const std::string small = app.dir() + "/small.jpg";
    writeJpeg(small, testPicture(900, 600));
    EXPECT_EQ(app.waitForJob(app.submit(small, "image/jpeg"), std::chrono::seconds(60)).state, IPP_JSTATE_COMPLETED);
    const long before = peakResidentKb(app.pid());
    const int id = app.submit(file, "image/jpeg");
    ASSERT_GT(id, 0);
    const JobState s = app.waitForJob(id, std::chrono::seconds(180));
    EXPECT_EQ(s.state, IPP_JSTATE_ABORTED) << s.message;
    EXPECT_TRUE(s.has("document-format-error"));
    EXPECT_NE(s.message.find("MB to decode"), std::string::npos) << s.message;
    const long after = peakResidentKb(app.pid());
    std::printf("zyl-printer-app VmHWM: %ld kB before, %ld kB after the progressive JPEG\n", before, after);
    EXPECT_LT(after - before, 200L * 1024);
}

}  // namespace
