// The application's document readers without a server: damaged JPEG files
// are refused instead of printing grey, a JPEG whose decoding needs more
// memory than the bound is refused before libjpeg takes it, the EXIF
// orientation of a JPEG turns the picture as a viewer shows it, and raster
// page headers are held to fixed limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>
#include <string>
#include <vector>

#include "exif_orientation.h"
#include "image_fit.h"
#include "photo_files.h"
#include "raster_page.h"

using namespace zylapp;

namespace {

std::string tempFile(const std::string &name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/zylapp-reader-" + std::to_string(::getpid()) + "-" + name;
}

std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

example::Image gradient(uint32_t width, uint32_t height)
{
    example::Image img;
    img.width = width;
    img.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            img.rgb.insert(img.rgb.end(),
                           {uint8_t(255 * x / width), uint8_t(255 * y / height), uint8_t((x ^ y) & 0xFF)});
    return img;
}

// A JPEG of the picture as bytes.
std::vector<uint8_t> jpegBytes(const example::Image &img, bool progressive, bool fullChroma = true,
                               const std::vector<uint8_t> &app1 = {})
{
    const std::string file = tempFile("encode.jpg");
    ztest::JpegOptions options;
    options.progressive = progressive;
    options.fullChroma = fullChroma;
    options.app1 = app1;
    EXPECT_TRUE(ztest::writeRgbJpeg(file, img.width, img.height, img.rgb.data(), options));
    std::vector<uint8_t> bytes = readBytes(file);
    std::remove(file.c_str());
    return bytes;
}

// The frame header (SOF0 or SOF2) made to claim another size; the data stays
// that of the small picture, so it runs out long before the claimed rows.
void claimSize(std::vector<uint8_t> &jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height & 0xFF);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width & 0xFF);
            return;
        }
    ADD_FAILURE() << "no frame header";
}

// The offset of the first scan's data (after the SOS segment).
size_t scanData(const std::vector<uint8_t> &jpeg)
{
    for (size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    ADD_FAILURE() << "no scan";
    return 0;
}

bool readBytesAsJpeg(const std::vector<uint8_t> &bytes, FittingTarget &target, std::string &error)
{
    const std::string file = tempFile("case.jpg");
    writeBytes(file, bytes);
    const bool ok = readJpeg(file, target, error);
    std::remove(file.c_str());
    return ok;
}

struct DamagedCase {
    const char *name;
    std::function<std::vector<uint8_t>()> make;
    const char *message;  // part of the error
};

TEST(JpegReader, RefusesDamagedDataInsteadOfPrintingGrey)
{
    const example::Image photo = gradient(600, 400);
    const DamagedCase cases[] = {
        {"first half of the file",
         [&] {
             std::vector<uint8_t> j = jpegBytes(photo, false);
             j.resize(j.size() / 2);
             return j;
         },
         "Premature end of JPEG file"},
        {"baseline claiming 16384 x 16384",
         [&] {
             std::vector<uint8_t> j = jpegBytes(gradient(64, 64), false);
             claimSize(j, 16384, 16384);
             return j;
         },
         "JPEG file is damaged"},
        {"a marker in the middle of the picture data",
         [&] {
             std::vector<uint8_t> j = jpegBytes(photo, false);
             const size_t at = scanData(j) + (j.size() - scanData(j)) / 3;
             j[at] = 0xFF;
             j[at + 1] = 0xD4;  // a restart marker where none may be
             return j;
         },
         "Corrupt JPEG data"},
    };
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(c.name);
        FittingTarget target(1844, 1240, Scaling::Fill, Turn::Auto);
        std::string error;
        EXPECT_FALSE(readBytesAsJpeg(c.make(), target, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The same picture whole is read.
    FittingTarget target(1844, 1240, Scaling::Fill, Turn::Auto);
    std::string error;
    EXPECT_TRUE(readBytesAsJpeg(jpegBytes(photo, false), target, error)) << error;
}

// A progressive JPEG keeps every coefficient of the picture while it is
// decoded: 16384 x 16384 would take libjpeg 0.8 GB (4:2:0) or 1.6 GB (4:4:4).
// It is refused before that memory is taken; a progressive photo of an
// ordinary size still reads.
TEST(JpegReader, ProgressivePictureBeyondTheMemoryBoundIsRefused)
{
    for (const bool fullChroma : {false, true}) {
        SCOPED_TRACE(fullChroma ? "4:4:4" : "4:2:0");
        std::vector<uint8_t> big = jpegBytes(gradient(64, 64), true, fullChroma);
        claimSize(big, 16384, 16384);
        FittingTarget target(1844, 1240, Scaling::Fill, Turn::Auto);
        std::string error;
        EXPECT_FALSE(readBytesAsJpeg(big, target, error));
        EXPECT_NE(error.find("MB to decode"), std::string::npos) << error;
        EXPECT_EQ(target.rows(), 0u) << "nothing was decoded";

        FittingTarget ordinary(1844, 1240, Scaling::Fill, Turn::Auto);
        EXPECT_TRUE(readBytesAsJpeg(jpegBytes(gradient(1200, 800), true, fullChroma), ordinary, error)) << error;
    }
}

// Every EXIF orientation: the page printed from the stored picture with its
// orientation tag is the page printed from the picture turned as a viewer
// shows it (the print_photo example's applyOrientation) without a tag.
TEST(JpegReader, PrintsThePictureTheWayItsExifOrientationShowsIt)
{
    const example::Image stored = phototest::quadrants(48, 32);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        FittingTarget tagged(90, 60, Scaling::Fit, Turn::Auto);
        std::string error;
        ASSERT_TRUE(readBytesAsJpeg(jpegBytes(stored, false, true, phototest::exifSegment(uint16_t(orientation))),
                                    tagged, error))
            << error;
        // The reference: the decoded pixels turned by the example's code, fitted with no tag.
        example::Image decoded;
        const std::string file = tempFile("plain.jpg");
        writeBytes(file, jpegBytes(stored, false));
        ASSERT_TRUE(phototest::decodeJpegAsStored(file, decoded));
        std::remove(file.c_str());
        const example::Image shown = example::applyOrientation(decoded, orientation);
        RgbImage source;
        source.width = shown.width;
        source.height = shown.height;
        source.rgb = shown.rgb;
        const RgbImage expected =
            renderPage(source, planFit(shown.width, shown.height, 90, 60, Scaling::Fit, Turn::Auto));
        EXPECT_EQ(tagged.page().rgb, expected.rgb);
    }
}

// What a decoder hands a target: the size it announces after asking for the
// print's scale, and the rows that follow.
class ScaleSpy : public DecodeTarget {
public:
    explicit ScaleSpy(double scale) : m_scale(scale) {}
    bool begin(uint32_t decodedWidth, uint32_t decodedHeight, int, std::string &) override
    {
        width = decodedWidth;
        height = decodedHeight;
        return true;
    }
    void row(const uint8_t *) override { ++rows; }
    double decodeScale() const override { return m_scale; }
    void decodedAt(uint32_t decodedWidth, uint32_t decodedHeight) override
    {
        width = decodedWidth;
        height = decodedHeight;
        ++announced;
    }
    uint32_t width = 0, height = 0, rows = 0, announced = 0;

private:
    double m_scale;
};

// libjpeg reduces in eighths: the reader decodes at the fewest eighths that
// still give the print's scale, and not at all for a print at full size.
TEST(JpegReader, DecodesAtTheSmallestEighthThePrintNeeds)
{
    struct Case {
        double scale;
        uint32_t width, height;  // rows handed over
        bool announced;
    };
    const Case cases[] = {
        {1.0, 1200, 800, false}, {0.99, 1200, 800, false},  // 8/8: no reduction
        {0.25, 300, 200, true},  {0.26, 450, 300, true},    // 2/8 exactly, else 3/8
        {0.31, 450, 300, true},  {0.01, 150, 100, true},    // at least 1/8
    };
    const std::vector<uint8_t> jpeg = jpegBytes(gradient(1200, 800), false, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        ScaleSpy spy(c.scale);
        std::string error;
        const std::string file = tempFile("eighths.jpg");
        writeBytes(file, jpeg);
        ASSERT_TRUE(readJpeg(file, spy, error)) << error;
        std::remove(file.c_str());
        EXPECT_EQ(spy.announced, c.announced ? 1u : 0u);
        EXPECT_EQ(spy.width, c.width);
        EXPECT_EQ(spy.height, c.height);
        EXPECT_EQ(spy.rows, c.height);
    }
}

// A smooth photo printed small: the page from the reduced decoding is the
// page of the full picture averaged down, within what two ways of
// filtering differ by.
TEST(JpegReader, ReducedDecodingPrintsWhatTheWholePictureDoes)
{
    example::Image smooth;
    smooth.width = 1600;
    smooth.height = 1200;
    for (uint32_t y = 0; y < smooth.height; ++y)
        for (uint32_t x = 0; x < smooth.width; ++x)
            smooth.rgb.insert(smooth.rgb.end(), {uint8_t(128 + 100 * std::sin(x / 150.0)), uint8_t(255 * y / 1200),
                                                 uint8_t(128 + 90 * std::cos((x + y) / 200.0))});
    const std::vector<uint8_t> jpeg = jpegBytes(smooth, false, false);
    const std::string file = tempFile("smooth.jpg");
    writeBytes(file, jpeg);
    FittingTarget reduced(460, 310, Scaling::Fill, Turn::Auto);  // scale 0.2875: 3/8, then bilinear
    std::string error;
    ASSERT_TRUE(readJpeg(file, reduced, error)) << error;
    example::Image whole;
    ASSERT_TRUE(phototest::decodeJpegAsStored(file, whole));
    std::remove(file.c_str());
    const FitPlan plan = planFit(whole.width, whole.height, 460, 310, Scaling::Fill, Turn::Auto);
    RowReducer reducer(whole.width, whole.height, plan.reduce);
    for (uint32_t y = 0; y < whole.height; ++y) reducer.addRow(&whole.rgb[size_t(y) * whole.width * 3]);
    const RgbImage expected = renderPage(reducer.take(), plan);
    const RgbImage got = reduced.page();
    ASSERT_EQ(got.rgb.size(), expected.rgb.size());
    int largest = 0;
    double sum = 0;
    for (size_t i = 0; i < got.rgb.size(); ++i) {
        const int d = std::abs(int(got.rgb[i]) - int(expected.rgb[i]));
        largest = std::max(largest, d);
        sum += d;
    }
    EXPECT_LE(largest, 8);
    EXPECT_LT(sum / double(got.rgb.size()), 1.0);
}

struct RasterCase {
    const char *name;
    uint32_t width, height, dpi;
    RasterColour colour;
    uint32_t bitsPerPixel;
    RasterVerdict verdict;
    const char *paper;  // the paper it fills, or null when fitted onto the job's paper
};

TEST(RasterHeader, FixedLimitsRefuseOnlyPagesBeyondThem)
{
    const RasterCase cases[] = {
        {"4x6 at 300 dpi", 1200, 1800, 300, RasterColour::Rgb, 24, RasterVerdict::Accepted, "4x6"},
        {"6x9 at 1200 dpi", 7200, 10800, 1200, RasterColour::Rgb, 24, RasterVerdict::Accepted, "6x9"},
        {"grey 5x7 at 600 dpi", 3000, 4200, 600, RasterColour::Grey, 8, RasterVerdict::Accepted, "5x7"},
        {"Letter at 300 dpi", 2550, 3300, 300, RasterColour::Rgb, 24, RasterVerdict::Accepted, nullptr},
        {"A4 at 600 dpi", 4960, 7016, 600, RasterColour::Rgb, 24, RasterVerdict::Accepted, nullptr},
        {"4x6 at 30000 dpi", 180000, 120000, 30000, RasterColour::Rgb, 24, RasterVerdict::FormatError, nullptr},
        {"4x6 at 3000 dpi", 12000, 18000, 3000, RasterColour::Rgb, 24, RasterVerdict::FormatError, nullptr},
        {"4x6 at 1201 dpi", 4806, 7206, 1201, RasterColour::Rgb, 24, RasterVerdict::FormatError, nullptr},
        {"Letter at 1200 dpi", 10200, 13200, 1200, RasterColour::Rgb, 24, RasterVerdict::FormatError, nullptr},
        {"a side beyond 16384", 20000, 100, 1200, RasterColour::Rgb, 24, RasterVerdict::FormatError, nullptr},
        {"zero dpi", 1200, 1800, 0, RasterColour::Rgb, 24, RasterVerdict::FormatError, nullptr},
        {"15 pixels high", 1200, 15, 300, RasterColour::Rgb, 24, RasterVerdict::FormatError, nullptr},
        {"16-bit RGB", 1200, 1800, 300, RasterColour::Rgb, 48, RasterVerdict::Unprintable, nullptr},
        {"CMYK", 1200, 1800, 300, RasterColour::Other, 32, RasterVerdict::Unprintable, nullptr},
    };
    for (const RasterCase &c : cases) {
        SCOPED_TRACE(c.name);
        RasterHeader h;
        h.width = c.width;
        h.height = c.height;
        h.xdpi = h.ydpi = c.dpi;
        h.colour = c.colour;
        h.bitsPerPixel = c.bitsPerPixel;
        h.bitsPerColor = c.bitsPerPixel == 48 ? 16 : 8;
        std::string message;
        EXPECT_EQ(checkRasterHeader(h, message), c.verdict) << message;
        EXPECT_EQ(message.empty(), c.verdict == RasterVerdict::Accepted) << message;
        if (c.verdict == RasterVerdict::Accepted) {
            const MediaKind *paper = rasterPaper(h);
            EXPECT_EQ(paper ? std::string(paper->shortName) : "", c.paper ? c.paper : "");
        }
    }
}

// A page at 1200 dpi is averaged down while its lines arrive; lines that
// never came leave the page incomplete (and white where they would be).
TEST(RasterPage, CollectsLinesReducedAndKnowsWhenLinesAreMissing)
{
    RasterHeader h;
    h.width = 7200;
    h.height = 4800;  // 6 x 4 inches at 1200 dpi, landscape
    h.xdpi = h.ydpi = 1200;
    h.colour = RasterColour::Grey;
    h.bitsPerColor = h.bitsPerPixel = 8;
    RasterPage page(h, 1844, 1240, Scaling::Fill);
    EXPECT_EQ(page.plan().reduce, 3u);
    const std::vector<uint8_t> dark(h.width, 20);
    for (uint32_t y = 0; y < h.height / 2; ++y) page.line(y, dark.data());
    page.line(h.height - 1, dark.data());  // out of order: ignored
    EXPECT_FALSE(page.complete());
    EXPECT_EQ(page.linesReceived(), h.height / 2);
    const RgbImage out = page.page();
    ASSERT_EQ(out.width, 1844u);
    ASSERT_EQ(out.height, 1240u);
    EXPECT_EQ(out.rgb[(size_t(100) * 1844 + 900) * 3], 20);    // upper half: the lines that came
    EXPECT_EQ(out.rgb[(size_t(1100) * 1844 + 900) * 3], 255);  // lower half: white
}

}  // namespace
