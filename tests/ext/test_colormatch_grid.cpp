// Colour worlds converting through their sampled grids, against LittleCMS
// alone on the same profiles: every intent, RGB and CMYK output, over a
// lattice of the RGB cube with the values between its nodes, the sample
// chart and the whole cube; every instruction-set form against the portable
// one; post tables and in-place conversion on the grid path.
#include "color_grid_builder.h"
#include "colormatch_fixture.h"
#include "grid_access.h"
#include "png_io.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zyl::test {
namespace {

// Every code where the grid has a node (c * 255 / 32, rounded) and the code
// half way to the next, on all three axes: 65 x 65 x 65 pixels.
std::vector<uint8_t> latticeAndBetween()
{
    std::vector<uint8_t> codes;
    for (int i = 0; i <= 64; ++i) codes.push_back(static_cast<uint8_t>(std::lround(i * 255.0 / 64)));
    std::vector<uint8_t> px;
    for (uint8_t r : codes)
        for (uint8_t g : codes)
            for (uint8_t b : codes) px.insert(px.end(), {r, g, b});
    return px;
}

std::vector<uint8_t> wholeCube()
{
    std::vector<uint8_t> px(size_t{3} << 24);
    for (size_t i = 0; i < (size_t{1} << 24); ++i) {
        px[i * 3] = static_cast<uint8_t>(i >> 16);
        px[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
        px[i * 3 + 2] = static_cast<uint8_t>(i);
    }
    return px;
}

std::vector<uint8_t> sampleChart()
{
    example::Image chart;
    std::string error;
    EXPECT_TRUE(example::readPng(ZYL_SAMPLE_CHART, chart, error)) << error;
    return chart.rgb;
}

struct Difference {
    int worst = 0;
    double mean = 0;
};

Difference compare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    Difference d;
    EXPECT_EQ(a.size(), b.size());
    double total = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int diff = std::abs(int{a[i]} - int{b[i]});
        d.worst = std::max(d.worst, diff);
        total += diff;
    }
    d.mean = a.empty() ? 0 : total / double(a.size());
    return d;
}

class ColorGridTest : public ColorMatchTest {
protected:
    void SetUp() override
    {
        if (!qorcm::gridHasVectorForm()) GTEST_SKIP() << "worlds use grids only with a vector form of the loop";
        ColorMatchTest::SetUp();
    }

    // A world with its grid in use.
    intptr_t gridWorld(const std::string &in, const std::string &out, int32_t intent, const uint8_t *tables)
    {
        intptr_t w = world(in, out, intent, tables);
        EXPECT_NE(w, 0);
        EXPECT_TRUE(qorcm::waitForGrid(w));
        return w;
    }

    std::vector<uint8_t> convert(intptr_t w, const std::vector<uint8_t> &rgb, uint32_t outComp)
    {
        const uint32_t pixels = static_cast<uint32_t>(rgb.size() / 3);
        std::vector<uint8_t> src = rgb, dst(size_t{pixels} * outComp);
        QorCMPixelMap s{pixels, 1, 3, pixels * 3, src.data()};
        QorCMPixelMap d{pixels, 1, outComp, pixels * outComp, dst.data()};
        EXPECT_EQ(QorCMMatchPixelMap(w, &s, &d), QORCM_OK);
        return dst;
    }

    std::vector<uint8_t> reference(const std::string &in, const std::string &out, int32_t intent,
                                   const std::vector<uint8_t> &rgb, uint32_t outComp)
    {
        const uint32_t pixels = static_cast<uint32_t>(rgb.size() / 3);
        std::vector<uint8_t> dst(size_t{pixels} * outComp);
        lcmsConvert(in, out, intent, 3, outComp, rgb.data(), dst.data(), pixels, 1, pixels * 3, pixels * outComp);
        return dst;
    }
};

// The required bound: at most 2 code values per component, mean below 0.5.
// Every intent from sRGB; from the wide RGB profile, whose matrix makes the
// first three intents one transform, perceptual and absolute colorimetric.
TEST_F(ColorGridTest, StaysWithinTwoCodesOfLittleCms)
{
    struct Pair {
        std::string IccProfiles::*in;
        std::string IccProfiles::*out;
        uint32_t outComp;
        std::vector<int32_t> intents;
    };
    const Pair pairs[] = {
        {&IccProfiles::srgb, &IccProfiles::wideRgb, 3, {0, 1, 2, 3}},
        {&IccProfiles::wideRgb, &IccProfiles::srgb, 3, {0, 3}},
        {&IccProfiles::srgb, &IccProfiles::cmyk, 4, {0, 1, 2, 3}},
        {&IccProfiles::wideRgb, &IccProfiles::cmyk, 4, {0, 3}},
    };
    const std::vector<uint8_t> lattice = latticeAndBetween(), chart = sampleChart();
    ASSERT_FALSE(chart.empty());
    for (const Pair &p : pairs) {
        for (int32_t intent : p.intents) {
            SCOPED_TRACE(m_icc.*p.in + " -> " + m_icc.*p.out + " intent " + std::to_string(intent));
            const intptr_t w = gridWorld(m_icc.*p.in, m_icc.*p.out, intent, nullptr);
            for (const std::vector<uint8_t> *set : {&lattice, &chart}) {
                const Difference d =
                    compare(convert(w, *set, p.outComp), reference(m_icc.*p.in, m_icc.*p.out, intent, *set, p.outComp));
                EXPECT_LE(d.worst, 2) << (set == &chart ? "sample chart" : "lattice");
                EXPECT_LT(d.mean, 0.5) << (set == &chart ? "sample chart" : "lattice");
            }
            QorCMDisposeColorWorld(w);
        }
    }
}

// The grid keeps exact bytes wherever interpolation would be off by more
// than one code value, so no input colour at all is further off. Wide RGB
// to sRGB clips and bends the most, so many cells are exact there.
TEST_F(ColorGridTest, NoColourOfTheCubeIsMoreThanOneCodeOff)
{
    const std::vector<uint8_t> cube = wholeCube();
    const intptr_t w = gridWorld(m_icc.wideRgb, m_icc.srgb, 0, nullptr);
    const Difference d = compare(convert(w, cube, 3), reference(m_icc.wideRgb, m_icc.srgb, 0, cube, 3));
    EXPECT_LE(d.worst, 1);
    EXPECT_LT(d.mean, 0.1);
    QorCMDisposeColorWorld(w);
}

// Tables 1-3 still correct the grid's output after the conversion.
TEST_F(ColorGridTest, PostTablesApplyAfterTheGrid)
{
    TableBlock tables = TableBlock::identity();
    for (int i = 0; i < 256; ++i) {
        tables.bytes[1 * 256 + i] = static_cast<uint8_t>(255 - i);
        tables.bytes[2 * 256 + i] = static_cast<uint8_t>(i / 2);
        tables.bytes[3 * 256 + i] = static_cast<uint8_t>(i * 7);
    }
    const std::vector<uint8_t> src = randomBytes(300 * 3 * 128, 21);
    for (uint32_t outComp : {3u, 4u}) {
        const std::string &out = outComp == 3 ? m_icc.wideRgb : m_icc.cmyk;
        SCOPED_TRACE(out);
        const intptr_t plain = gridWorld(m_icc.srgb, out, 0, nullptr);
        const intptr_t corrected = gridWorld(m_icc.srgb, out, 0, tables.bytes);
        std::vector<uint8_t> expected = convert(plain, src, outComp);
        for (size_t px = 0; px < src.size() / 3; ++px)
            for (int c = 0; c < 3; ++c) expected[px * outComp + c] = tables.post(c, expected[px * outComp + c]);
        EXPECT_EQ(convert(corrected, src, outComp), expected);
        QorCMDisposeColorWorld(plain);
        QorCMDisposeColorWorld(corrected);
    }
}

// Large maps are converted in parts on the library's helper threads; in
// place, with padded lines and from a copy they give what separate maps give.
TEST_F(ColorGridTest, LargeMapsInPlaceAndPaddedMatchSeparateMaps)
{
    const uint32_t width = 611, height = 301;
    struct Case {
        const char *what;
        uint32_t outComp, padIn, padOut;
    };
    const Case cases[] = {
        {"RGB, no padding", 3, 0, 0},
        {"RGB, padded lines", 3, 7, 7},
        {"RGB, output lines shorter", 3, 9, 0},
        {"CMYK from a copy", 4, 0, 0},
    };
    const intptr_t toRgb = gridWorld(m_icc.srgb, m_icc.wideRgb, 1, nullptr);
    const intptr_t toCmyk = gridWorld(m_icc.srgb, m_icc.cmyk, 1, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const intptr_t w = c.outComp == 3 ? toRgb : toCmyk;
        const uint32_t bplIn = width * 3 + c.padIn, bplOut = width * c.outComp + c.padOut;
        const std::vector<uint8_t> src = randomBytes(size_t{std::max(bplIn, bplOut)} * height, 33);
        std::vector<uint8_t> separate(src.size(), 0xA5);
        QorCMPixelMap s{width, height, 3, bplIn, const_cast<uint8_t *>(src.data())};
        QorCMPixelMap d{width, height, c.outComp, bplOut, separate.data()};
        ASSERT_EQ(QorCMMatchPixelMap(w, &s, &d), QORCM_OK);
        std::vector<uint8_t> same = src;
        QorCMPixelMap ms{width, height, 3, bplIn, same.data()};
        QorCMPixelMap md{width, height, c.outComp, bplOut, same.data()};
        ASSERT_EQ(QorCMMatchPixelMap(w, &ms, &md), QORCM_OK);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *a = separate.data() + size_t{y} * bplOut;
            const uint8_t *b = same.data() + size_t{y} * bplOut;
            ASSERT_TRUE(std::equal(a, a + width * c.outComp, b)) << "line " << y;
            if (c.padOut && y + 1 < height) {
                ASSERT_EQ(a[width * c.outComp], 0xA5) << "padding written on line " << y;
            }
        }
    }
    QorCMDisposeColorWorld(toRgb);
    QorCMDisposeColorWorld(toCmyk);
}

// Every instruction-set form gives exactly the portable form's bytes, for
// any length (the vector forms finish the last pixels in the portable loop)
// and in place.
TEST_F(ColorGridTest, EveryFormGivesThePortableBytes)
{
    for (uint32_t outComp : {3u, 4u}) {
        const std::string &out = outComp == 3 ? m_icc.srgb : m_icc.cmyk;
        SCOPED_TRACE(out);
        cmsHPROFILE a = cmsOpenProfileFromFile(m_icc.wideRgb.c_str(), "r");
        cmsHPROFILE b = cmsOpenProfileFromFile(out.c_str(), "r");
        cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_8, b, formatFor(outComp), INTENT_PERCEPTUAL, 0);
        cmsHTRANSFORM sampler = cmsCreateTransform(a, TYPE_RGB_16, b, outComp == 4 ? TYPE_CMYK_16 : TYPE_RGB_16,
                                                   INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_TRUE(t && sampler);
        const std::atomic<bool> never{false};
        std::unique_ptr<qorcm::ColorGrid> grid = qorcm::buildColorGrid(sampler, t, outComp, never);
        ASSERT_NE(grid, nullptr);
        const std::vector<uint8_t> src = randomBytes(size_t{3} * 200003, 17);
        std::vector<uint8_t> portable(size_t{outComp} * 200003);
        qorcm::convertWithGridForm(qorcm::GridForm::Portable, *grid, src.data(), portable.data(), 200003);
        for (qorcm::GridForm form : {qorcm::GridForm::Avx2}) {
            if (!qorcm::gridFormAvailable(form)) continue;
            SCOPED_TRACE(static_cast<int>(form));
            for (size_t pixels : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{200003}}) {
                std::vector<uint8_t> converted(size_t{outComp} * pixels + 5, 0xEE);
                qorcm::convertWithGridForm(form, *grid, src.data(), converted.data(), pixels);
                ASSERT_TRUE(std::equal(portable.begin(), portable.begin() + long(outComp * pixels), converted.begin()))
                    << pixels << " pixels";
                EXPECT_EQ(converted[outComp * pixels], 0xEE) << "written past the end";
            }
            if (outComp == 3) {
                std::vector<uint8_t> inPlace = src;
                qorcm::convertWithGridForm(form, *grid, inPlace.data(), inPlace.data(), 200003);
                EXPECT_EQ(inPlace, portable) << "in place";
            }
        }
        cmsDeleteTransform(sampler);
        cmsDeleteTransform(t);
        cmsCloseProfile(a);
        cmsCloseProfile(b);
    }
}

TEST_F(ColorGridTest, CmykInputHasNoGridAndStaysExact)
{
    const intptr_t w = world(m_icc.cmyk, m_icc.srgb, 0, nullptr);
    ASSERT_NE(w, 0);
    EXPECT_FALSE(qorcm::waitForGrid(w));
    EXPECT_FALSE(qorcm::waitForGrid(0));
    QorCMDisposeColorWorld(w);
}

}  // namespace
}  // namespace zyl::test
