// Pages printed through the exported functions on a virtual printer and
// compared pixel for pixel with an independent computation of the page:
// the bytes sent, tables, sharpening, colour matching (LittleCMS applied
// directly), the two-image page.

#include <lcms2.h>

#include <filesystem>
#include <fstream>

#include "icc_profiles.h"
#include "reference_filter.h"
#include "print_fixture.h"

namespace printe2e {
namespace {

// Every case prints 1844 x 1240 pixels of three components, so one line is 1844 * 3 = 5532 bytes
// and a page 6,859,680 bytes.
constexpr uint16_t kW = 1844, kH = 1240;

// Exchanges the first and third byte of each three-byte pixel and keeps the middle one, e.g. {1,
// 2, 3} becomes {3, 2, 1}; this is what a format 4 image is expected to look like at the printer.
// The bound i + 2 < size leaves a trailing partial pixel as it is.
std::vector<uint8_t> swapOuter(std::vector<uint8_t> v)
{
    for (size_t i = 0; i + 2 < v.size(); i += 3) std::swap(v[i], v[i + 2]);
    return v;
}

// Maps each byte through the table of its component, chosen by position: byte i uses t[i % 3], so
// v[4], the middle byte of pixel 1, becomes t[1][v[4]]. Assumes the buffer starts on a pixel
// boundary.
std::vector<uint8_t> applyTables(std::vector<uint8_t> v, const uint8_t (&t)[3][256])
{
    for (size_t i = 0; i < v.size(); ++i) v[i] = t[i % 3][v[i]];
    return v;
}

// Reference colour matching: converts the interleaved 8-bit RGB buffer from profile `from` to
// profile `to` with LittleCMS, using the rendering intent unchanged, over size / 3 pixels.
std::vector<uint8_t> lcmsTransform(const std::string &from, const std::string &to, int intent, std::vector<uint8_t> v)
{
    cmsHPROFILE in = cmsOpenProfileFromFile(from.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(to.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, static_cast<cmsUInt32Number>(intent), 0);
    // The same buffer is input and output, so the conversion happens in place on the copy taken by
    // value.
    cmsDoTransform(t, v.data(), v.data(), static_cast<cmsUInt32Number>(v.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return v;
}

// Owns a fresh temporary directory holding the generated ICC profiles. The constructor creates and
// fills it, and the destructor removes it with everything in it. The paths in `files` are only
// valid while the object lives.
struct Profiles {
    // A fresh serial in the name keeps concurrent runs apart. The member initialiser runs before
    // the constructor body, so `dir` is set when the body creates it.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zyl-e2e-icc-" + freshSerial());
    zyl::test::IccProfiles files;
    Profiles()
    {
        std::filesystem::create_directories(dir);
        files = zyl::test::writeAllProfiles(dir.string());
    }
    ~Profiles() { std::filesystem::remove_all(dir); }
};

// No tables, kernel or profiles are set: the n-th page must hold exactly the bytes sent, or the
// swapped bytes for format 4. Its JSON record must carry the copies, the cut mode and the job
// number of the case.
TEST_F(PrintE2E, PlainPagesArriveAsSent)
{
    start();
    struct Case {
        const char *name;
        uint8_t cut;
        uint16_t format, copies;
        uint32_t linesPerCall;
    };
    // Fields: name, cut mode for selectPaper, image format, copies, and lines per write call,
    // where 0 writes the whole image in one call.
    const Case cases[] = {
        {"format 3, one call", 0, 3, 1, 0},
        {"format 3, 23 lines a call, 3 copies", 0, 3, 3, 23},
        {"split print, 7 lines a call", 4, 3, 2, 7},
        {"format 4 is swapped back", 0, 4, 1, 50},
    };
    // Counts the pages printed on this one printer, so case n is checked against page n and job
    // number n.
    size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        selectPaper(kW, kH, c.cut);
        // A different seed per case keeps a page left over from an earlier case from matching.
        const auto img = noiseImage(kW, kH, static_cast<uint32_t>(n));
        printImages({img}, kW, kH, c.format, c.copies, c.linesPerCall);
        const auto page = expectPage(++n, c.format == 4 ? swapOuter(img) : img, kW, kH);
        // expectPage returns an empty record when too few pages arrived. That failure is already
        // reported, so the field checks are skipped.
        if (page.json.empty()) continue;
        EXPECT_EQ(page.number("copies"), c.copies);
        EXPECT_EQ(page.number("cut_mode"), c.cut);
        EXPECT_EQ(page.number("media_code"), 0);
        EXPECT_EQ(page.number("print_mode"), 1);
        EXPECT_EQ(page.number("job"), long(n));
    }
}

TEST_F(PrintE2E, PartialLinesArriveUnprocessed)
{
    start();
    selectPaper(kW, kH, 0);
    // Tables that invert every value (0 becomes 255), so any byte that did pass through them would
    // visibly differ from the image.
    uint8_t t[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) t[c][i] = static_cast<uint8_t>(255 - i);
    uint16_t code = 0;
    // Only the three post tables (the seventh to ninth table arguments) are given; there are no
    // profiles and no pre tables.
    ASSERT_EQ(zylusb_setIcctable(nullptr, nullptr, 0, nullptr, nullptr, nullptr, t[0], t[1], t[2], &code), 1);
    const auto img = noiseImage(kW, kH, 77);
    // Pieces of 1000 bytes are never whole lines: they bypass the tables.
    ASSERT_EQ(zylusb_imageformat(3, 3, 8, kW, kH, &code), 1);
    uint16_t pageId = 0;
    ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
    for (uint32_t at = 0; at < img.size(); at += 1000) {
        // 6,859,680 bytes in pieces of 1000 leave 680 bytes for the last call; the min keeps that
        // call inside the image.
        uint32_t size = std::min<uint32_t>(1000, uint32_t(img.size()) - at);
        ASSERT_EQ(zylusb_write(img.data() + at, &size, &code), 1) << code;
    }
    zylusb_endpage(&code);
    expectPage(1, img, kW, kH);
}

// Each case installs its own mix of pre tables, kernel and post tables. The expected page is built
// in the order swap, pre tables, kernel, post tables, so a pass done in another order shows up as
// a difference.
TEST_F(PrintE2E, CorrectionTablesAndSharpening)
{
    start();
    selectPaper(kW, kH, 0);
    uint8_t pre[3][256], post[3][256];
    // Different gamma values for the first two components and the third, so a mixed-up component
    // order changes the page.
    zylusb_makeGamma(220, pre[0], pre[1], nullptr);
    zylusb_makeGamma(45, pre[2], nullptr, nullptr);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) post[c][i] = static_cast<uint8_t>(i / 2 + 40 * c);
    // Both kernels sum to 100: 200 - 4 * 25, and 160 - 4 * 5 - 4 * 10.
    const int32_t fiveTap[9] = {0, -25, 0, -25, 200, -25, 0, -25, 0};
    const int32_t nineTap[9] = {-5, -10, -5, -10, 160, -10, -5, -10, -5};
    struct Case {
        const char *name;
        bool pre, post;
        const int32_t *kernel;
        uint16_t format;
    };
    const Case cases[] = {
        {"pre and post tables", true, true, nullptr, 3},
        {"pre tables, format 4", true, false, nullptr, 4},
        {"post tables, format 4", false, true, nullptr, 4},
        {"five-tap sharpening", false, false, fiveTap, 3},
        {"nine-tap sharpening, format 4, post tables", false, true, nineTap, 4},
        {"pre tables, sharpening, post tables", true, true, fiveTap, 3},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_setIcctable(nullptr, nullptr, 0, c.pre ? pre[0] : nullptr, c.pre ? pre[1] : nullptr,
                                     c.pre ? pre[2] : nullptr, c.post ? post[0] : nullptr, c.post ? post[1] : nullptr,
                                     c.post ? post[2] : nullptr, &code),
                  1);
        // Set on every case, with nullptr where the case has no kernel, so the kernel of the
        // previous case is replaced.
        zylusb_setmtf(c.kernel);
        const auto img = noiseImage(kW, kH, 100 + static_cast<uint32_t>(n));
        // 31 lines a call divides the 1240 lines into exactly 40 calls.
        printImages({img}, kW, kH, c.format, 1, 31);
        // The expected page, step by step from the definitions.
        auto expected = c.format == 4 ? swapOuter(img) : img;
        if (c.pre) expected = applyTables(expected, pre);
        if (c.kernel) expected = zyl::test::referenceFilter(expected, kW, kH, c.kernel, false);
        if (c.post) expected = applyTables(expected, post);
        expectPage(++n, expected, kW, kH);
    }
}

// The kernel read from the text file must be the one that sharpens the page. Parsing and the
// installed filter are checked together, because the expected page uses the array getMtf filled.
TEST_F(PrintE2E, SharpeningFromAFile)
{
    start();
    selectPaper(kW, kH, 0);
    const auto path = std::filesystem::temp_directory_path() / ("zyl-e2e-mtf-" + freshSerial());
    // The temporary stream is flushed and closed at the end of this statement, before getMtf opens
    // the file. The kernel sums to 180 - 4 * 20 = 100.
    std::ofstream(path) << "0 -20 0\n-20 180 -20\n0 -20 0\n";
    int32_t k[9];
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_getMtf(path.c_str(), k, &code), 1) << code;
    std::filesystem::remove(path);
    zylusb_setmtf(k);
    const auto img = noiseImage(kW, kH, 5);
    printImages({img}, kW, kH, 3, 1, 0);
    expectPage(1, zyl::test::referenceFilter(img, kW, kH, k, false), kW, kH);
}

TEST_F(PrintE2E, ColourMatchingAgainstLittleCmsDirectly)
{
    start();
    selectPaper(kW, kH, 0);
    Profiles profiles;
    uint8_t pre[3][256], post[3][256];
    // Pre tables that differ per component, so a pass in the wrong place or
    // with the components in the wrong order changes the page.
    zylusb_makeGamma(220, pre[0], nullptr, nullptr);
    zylusb_makeGamma(45, pre[1], nullptr, nullptr);
    // The third pre table inverts values, unlike the two gamma tables.
    for (int i = 0; i < 256; ++i) pre[2][i] = static_cast<uint8_t>(255 - i);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) post[c][i] = static_cast<uint8_t>(c == 1 ? 255 - i : i);
    const int32_t fiveTap[9] = {0, -25, 0, -25, 200, -25, 0, -25, 0};
    struct Case {
        const char *name;
        int intent;
        bool pre, post;
        const int32_t *kernel;
        uint16_t format;
    };
    const Case cases[] = {
        {"perceptual", 0, false, false, nullptr, 3},
        {"relative colorimetric, format 4, post tables", 1, false, true, nullptr, 4},
        {"sharpened first, then matched", 0, false, false, fiveTap, 3},
        {"pre tables, then matched, then post tables", 0, true, true, nullptr, 3},
        {"saturation, format 4, pre tables after the swap, then matched", 2, true, false, nullptr, 4},
        {"pre tables, sharpened, matched, post tables", 1, true, true, fiveTap, 3},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_setIcctable(profiles.files.srgb.c_str(), profiles.files.wideRgb.c_str(),
                                     static_cast<uint32_t>(c.intent), c.pre ? pre[0] : nullptr,
                                     c.pre ? pre[1] : nullptr, c.pre ? pre[2] : nullptr, c.post ? post[0] : nullptr,
                                     c.post ? post[1] : nullptr, c.post ? post[2] : nullptr, &code),
                  1)
            << code;
        zylusb_setmtf(c.kernel);
        const auto img = noiseImage(kW, kH, 200 + static_cast<uint32_t>(n));
        // 1240 lines at 23 a call make 53 full calls and a last call of 21 lines.
        printImages({img}, kW, kH, c.format, 1, 23);
        auto expected = c.format == 4 ? swapOuter(img) : img;
        if (c.pre) expected = applyTables(expected, pre);
        if (c.kernel) expected = zyl::test::referenceFilter(expected, kW, kH, c.kernel, false);
        expected = lcmsTransform(profiles.files.srgb, profiles.files.wideRgb, c.intent, expected);
        if (c.post) expected = applyTables(expected, post);
        // If the profiles left the image unchanged, the comparison would pass without testing
        // colour matching.
        EXPECT_NE(expected, img) << "the profiles must change the page";
        // Compared within the tolerance of expectPageNear, not byte for byte, because the colour
        // library may convert through its sampled grid.
        expectPageNear(++n, expected, kW, kH);
    }
}

// With 6x9 media and cut mode 2, two 1844 x 1240 images make one page: the second image first,
// then white, then the first image.
TEST_F(PrintE2E, TwoImagePageSendsSecondImageGapThenFirst)
{
    start("6x9");
    selectPaper(kW, kH, 2);
    const auto first = noiseImage(kW, kH, 1), second = noiseImage(kW, kH, 2);
    printImages({first, second}, kW, kH, 3, 1, 40);
    std::vector<uint8_t> expected = second;
    // 12 white lines between the images: 1240 + 12 + 1240 = 2492 lines.
    expected.insert(expected.end(), size_t(12) * kW * 3, 0xFF);
    expected.insert(expected.end(), first.begin(), first.end());
    const auto page = expectPage(1, expected, kW, 2492);
    if (!page.json.empty()) {
        EXPECT_EQ(page.number("cut_mode"), 2);
        // 5 is also the first byte of both two-image entries in the 6x9 paper list.
        EXPECT_EQ(page.number("media_code"), 5);
        // 2492 lines * 5532 bytes = 13,785,744.
        EXPECT_EQ(page.number("bytes"), 13785744);
    }
}

}  // namespace
}  // namespace printe2e
