// The two-image mode (4x6 pictures, two on a 6x9 sheet) and the split print
// (two 2x6 strips on one 4x6 image) through the application: which pictures
// end up in which part of the page the virtual printer received, with which
// paper entry and how many printer copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"

using namespace zylapptest;
using zylapp::RgbImage;

namespace {

constexpr uint32_t kWidth = 1844;

// What one part of a received page holds.
char partColour(const RgbImage &img, uint32_t firstLine, uint32_t lines)
{
    char seen = 0;
    for (uint32_t y : {firstLine + 2, firstLine + lines / 2, firstLine + lines - 3})
        for (uint32_t x : {2u, kWidth / 2, kWidth - 3}) {
            const uint8_t *p = &img.rgb[(size_t(y) * img.width + x) * 3];
            char c = '?';
            if (p[0] >= 245 && p[1] >= 245 && p[2] >= 245)
                c = '-';
            else if (p[0] > p[2] + 60)
                c = 'R';
            else if (p[2] > p[0] + 60)
                c = 'B';
            if (seen && seen != c) return '?';  // not one colour all over
            seen = c;
        }
    return seen;
}

struct ExpectedPage {
    long copies;
    const char *parts;  // colour of each part in the page's line order: R, B, - (white)
};

struct ModeCase {
    const char *name;
    const char *loaded;       // media of the virtual printer
    const char *mediaOption;  // option name: media or media-col
    const char *mediaValue;
    const char *colours;  // one page per letter (PDF when more than one)
    const char *copies;
    long height, mediaCode, cutMode;  // of every page received
    std::vector<ExpectedPage> pages;
};

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr const char *kTwoImage = "{media-size-name=na_index-4x6_4x6in media-type=com.zyl.two-image}";

// Two-image pages are 2492 lines: the printer receives the second picture,
// 12 white lines, then the first. Split pages are 1240 lines: the first
// strip in lines 0-619, the second in 620-1239.
const ModeCase kCases[] = {
    {"TwoImageOnePictureTwoCopies", "6x9", "media-col", kTwoImage, "R", "2", 2492, 5, 2, {{1, "RR"}}},
    {"TwoImageTwoPages", "6x9", "media-col", kTwoImage, "RB", "1", 2492, 5, 2, {{1, "BR"}}},
    {"TwoImageOddPictureAlone", "6x9", "media-col", kTwoImage, "R", "1", 2492, 5, 2, {{1, "-R"}}},
    {"TwoImageThreePages", "6x9", "media-col", kTwoImage, "RBR", "1", 2492, 5, 2, {{1, "BR"}, {1, "-R"}}},
    {"TwoImageFourCopiesOneSheetTwice", "6x9", "media-col", kTwoImage, "B", "4", 2492, 5, 2, {{2, "BB"}}},
    {"SplitTwoPages", "4x6", "media", "oe_2x6_2x6in", "RB", "1", 1240, 0, 4, {{1, "RB"}}},
    {"SplitAskedBySizeOnly",
     "4x6",
     "media-col",
     "{media-size={x-dimension=5080 y-dimension=15240}}",
     "RB",
     "1",
     1240,
     0,
     4,
     {{1, "RB"}}},
    {"SplitThreeStripsOfOnePicture", "4x6", "media", "oe_2x6_2x6in", "R", "3", 1240, 0, 4, {{1, "RR"}, {1, "R-"}}},
    {"SplitOddStripCompletedByTheNextPage",
     "4x6",
     "media",
     "oe_2x6_2x6in",
     "RB",
     "3",
     1240,
     0,
     4,
     {{1, "RR"}, {1, "RB"}, {1, "BB"}}},
};

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

RgbImage solid(char colour, uint32_t width = 600, uint32_t height = 400)
{
    RgbImage img;
    img.width = width;
    img.height = height;
    img.rgb.resize(size_t(img.width) * img.height * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = colour == 'R' ? 210 : 20;
        img.rgb[i + 1] = 20;
        img.rgb[i + 2] = colour == 'B' ? 210 : 20;
    }
    return img;
}

TEST_P(ModeTest, PicturesLandInTheirPartsOfTheSheet)
{
    const ModeCase c = GetParam();
    zyltest::VirtualPrinterOptions printerOptions;
    printerOptions.media = c.loaded;
    PrinterApp app(printerOptions);
    const std::string colours = c.colours;
    std::string file, format;
    if (colours.size() == 1) {
        file = app.dir() + "/photo.png";
        format = "image/png";
        writePng(file, solid(colours[0]));
    } else {
        std::vector<std::string> jpegs;
        for (char colour : colours) {
            writeJpeg(app.dir() + "/page.jpg", solid(colour), 95);
            jpegs.push_back(readFile(app.dir() + "/page.jpg"));
        }
        file = app.dir() + "/pages.pdf";
        format = "application/pdf";
        writePdfOfJpegs(file, jpegs, 600, 400, 432, 288);
    }
    const int id = app.submit(file, format, {{c.mediaOption, c.mediaValue}, {"copies", c.copies}});
    ASSERT_GT(id, 0);
    const JobState s = app.waitForJob(id, std::chrono::seconds(180));
    ASSERT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message << "\n" << app.logText();
    const auto pages = app.printer().waitForPages(c.pages.size(), std::chrono::seconds(30));
    ASSERT_EQ(pages.size(), c.pages.size()) << app.logText();
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(pages[i].number("width"), long(kWidth));
        EXPECT_EQ(pages[i].number("height"), c.height);
        EXPECT_EQ(pages[i].number("media_code"), c.mediaCode);
        EXPECT_EQ(pages[i].number("cut_mode"), c.cutMode);
        EXPECT_EQ(pages[i].number("copies"), c.pages[i].copies);
        RgbImage got;
        ASSERT_TRUE(zyltest::readPngRgb(pages[i].pngPath, got.rgb, got.width, got.height));
        ASSERT_EQ(got.height, uint32_t(c.height));
        std::string parts;
        if (c.cutMode == 2) {
            parts = {partColour(got, 0, 1240), partColour(got, 1252, 1240)};
            EXPECT_EQ(partColour(got, 1240, 12), '-') << "the gap between the images";
        } else {
            parts = {partColour(got, 0, 620), partColour(got, 620, 620)};
        }
        EXPECT_EQ(parts, c.pages[i].parts);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest, ::testing::ValuesIn(kCases),
                         [](const auto &p) { return std::string(p.param.name); });

// The modes are offered: the strip size among the media, the two-image
// media-type among the media types. A raster page (as CUPS sends) of the
// strip's size is printed as a strip too.
TEST(ModeOffer, MediaAndTypeAreOfferedAndRasterStripsArePaired)
{
    PrinterApp app;
    auto attrs = app.printerAttributes();
    ASSERT_TRUE(attrs);
    auto contains = [&](const char *name, const char *value) {
        ipp_attribute_t *a = ippFindAttribute(attrs.get(), name, IPP_TAG_ZERO);
        return a && ippContainsString(a, value);
    };
    EXPECT_TRUE(contains("media-supported", "oe_2x6_2x6in"));
    EXPECT_TRUE(contains("media-type-supported", "com.zyl.two-image"));
    EXPECT_TRUE(contains("media-type-supported", "photographic-glossy"));

    const std::string file = app.dir() + "/page.pwg";
    writePwgRaster(file, solid('B', 600, 200), 100);  // 6 x 2 inches
    const int id = app.submit(file, "image/pwg-raster", {{"media", "oe_2x6_2x6in"}});
    ASSERT_GT(id, 0);
    const JobState s = app.waitForJob(id, std::chrono::seconds(60));
    ASSERT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message << "\n" << app.logText();
    const auto pages = app.printer().waitForPages(1, std::chrono::seconds(30));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].number("cut_mode"), 4);
    RgbImage got;
    ASSERT_TRUE(zyltest::readPngRgb(pages[0].pngPath, got.rgb, got.width, got.height));
    ASSERT_EQ(got.height, 1240u);
    EXPECT_EQ(std::string({partColour(got, 0, 620), partColour(got, 620, 620)}), "B-") << app.logText();
}

}  // namespace
