// The fitting steps on their own: how a picture is turned and reduced for a
// paper, and what the reducer and the renderer make of known pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "image_fit.h"

using namespace zylapp;

namespace {

struct PlanCase {
    uint32_t width, height;  // picture
    uint32_t pageW, pageH;   // paper in printer pixels
    Scaling scaling;
    Turn turn;
    unsigned quarterTurns;
    uint32_t reduce;
};

TEST(FitPlan, TurnsAndReducesByTheScaleOfThePrint)
{
    const PlanCase cases[] = {
        {6000, 4000, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 3},  // 0.31 -> average 3 x 3
        {4000, 6000, 1844, 1240, Scaling::Fill, Turn::Auto, 3, 3},  // portrait on landscape paper: counter-clockwise
        {6000, 4000, 1548, 2140, Scaling::Fill, Turn::Auto, 1, 2},  // landscape on 5x7: clockwise
        {4000, 6000, 1548, 2140, Scaling::Fill, Turn::Auto, 0, 2},  // portrait on 5x7: 0.387 -> 2
        {1500, 1000, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 1},  // enlarged: nothing to average
        {16384, 100, 1844, 1240, Scaling::Fit, Turn::Auto, 0, 8},   // fit: 0.1125 -> 8
        {16384, 100, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 1},  // fill: enlarged by 12.4
        {1000, 1000, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 1},  // square: never turned
        {900, 600, 1844, 1240, Scaling::Fill, Turn::Clockwise, 1, 1},
        {900, 600, 1844, 1240, Scaling::None, Turn::Half, 2, 1},  // none: no scaling at all
    };
    for (const PlanCase &c : cases) {
        const FitPlan p = planFit(c.width, c.height, c.pageW, c.pageH, c.scaling, c.turn);
        EXPECT_EQ(p.quarterTurns, c.quarterTurns) << c.width << "x" << c.height;
        EXPECT_EQ(p.reduce, c.reduce) << c.width << "x" << c.height;
    }
}

TEST(RowReducer, AveragesBlocksIncludingPartialEdges)
{
    // 5 x 3 picture, factor 2: blocks of 2 x 2, the last column and row partial.
    RowReducer r(5, 3, 2);
    const uint8_t rows[3][15] = {
        {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30, 100, 100, 100},
        {2, 2, 2, 12, 12, 12, 22, 22, 22, 32, 32, 32, 102, 102, 102},
        {50, 50, 50, 60, 60, 60, 70, 70, 70, 80, 80, 80, 200, 200, 200},
    };
    for (const auto &row : rows) r.addRow(row);
    ASSERT_TRUE(r.complete());
    const RgbImage out = r.take();
    ASSERT_EQ(out.width, 3u);
    ASSERT_EQ(out.height, 2u);
    const uint8_t expected[] = {6, 6, 6, 26, 26, 26, 101, 101, 101, 55, 55, 55, 75, 75, 75, 200, 200, 200};
    EXPECT_EQ(std::vector<uint8_t>(out.rgb.begin(), out.rgb.end()), std::vector<uint8_t>(expected, expected + 18));
}

RgbImage quadrants()
{
    // 4 x 2 picture: left half red, right half blue.
    RgbImage img;
    img.width = 4;
    img.height = 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool left = x < 2;
            img.rgb.insert(img.rgb.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255)});
        }
    return img;
}

const uint8_t *at(const RgbImage &img, uint32_t x, uint32_t y)
{
    return &img.rgb[(size_t(y) * img.width + x) * 3];
}

TEST(RenderPage, FitCentresOnWhiteAndTurnsClockwise)
{
    const RgbImage pic = quadrants();
    // Fit 4 x 2 onto 40 x 40: 40 x 20 in the middle, white bands of 10 rows.
    FitPlan fit = planFit(4, 2, 40, 40, Scaling::Fit, Turn::None);
    const RgbImage page = renderPage(pic, fit);
    EXPECT_EQ(at(page, 20, 2)[1], 255);   // white band above
    EXPECT_EQ(at(page, 20, 37)[1], 255);  // and below
    EXPECT_EQ(at(page, 2, 20)[0], 255);   // red on the left
    EXPECT_EQ(at(page, 37, 20)[2], 255);  // blue on the right

    // A quarter clockwise onto 20 x 40: the picture's left (red) goes to the top.
    FitPlan turned = planFit(4, 2, 20, 40, Scaling::Fill, Turn::Clockwise);
    const RgbImage tall = renderPage(pic, turned);
    EXPECT_EQ(at(tall, 10, 2)[0], 255);
    EXPECT_EQ(at(tall, 10, 2)[2], 0);
    EXPECT_EQ(at(tall, 10, 37)[2], 255);
    EXPECT_EQ(at(tall, 10, 37)[0], 0);
}

TEST(FittingTarget, RefusesPicturesOutsideTheLimits)
{
    for (auto [w, h, ok] : {std::tuple{15u, 100u, false}, std::tuple{16u, 16u, true}, std::tuple{16384u, 20u, true},
                            std::tuple{16385u, 20u, false}}) {
        FittingTarget t(1844, 1240, Scaling::Fill, Turn::Auto);
        std::string error;
        EXPECT_EQ(t.begin(w, h, 1, error), ok) << w << "x" << h;
        EXPECT_EQ(error.empty(), ok) << error;
    }
}

// The renderer samples each column and line once; every pixel must still be
// the bilinear sample of its own position, for every turn, mirror and
// scaling (the form below computes each pixel's position on its own).
RgbImage sampledPerPixel(const RgbImage &src, const FitPlan &plan)
{
    RgbImage page;
    page.width = plan.pageWidth;
    page.height = plan.pageHeight;
    page.rgb.assign(size_t(page.width) * page.height * 3, 255);
    const unsigned q = plan.quarterTurns % 4;
    const double tw = q % 2 ? src.height : src.width, th = q % 2 ? src.width : src.height;
    const double scale = plan.scaling == Scaling::Fill  ? std::max(page.width / tw, page.height / th)
                         : plan.scaling == Scaling::Fit ? std::min(page.width / tw, page.height / th)
                                                        : 1.0 / plan.reduce;
    const double offX = (page.width - tw * scale) / 2, offY = (page.height - th * scale) / 2;
    const double maxU = src.width - 1.0, maxV = src.height - 1.0;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            const double rx = (x + 0.5 - offX) / scale - 0.5, ry = (y + 0.5 - offY) / scale - 0.5;
            if (rx < -0.5 || rx > tw - 0.5 || ry < -0.5 || ry > th - 0.5) continue;
            const double turned[4][2] = {{rx, ry}, {ry, maxV - rx}, {maxU - rx, maxV - ry}, {maxU - ry, rx}};
            double u = turned[q][0], v = turned[q][1];
            if (plan.mirror) u = maxU - u;
            u = std::clamp(u, 0.0, maxU);
            v = std::clamp(v, 0.0, maxV);
            const uint32_t u0 = uint32_t(u), v0 = uint32_t(v);
            const uint32_t u1 = std::min(u0 + 1, src.width - 1), v1 = std::min(v0 + 1, src.height - 1);
            for (int c = 0; c < 3; ++c) {
                auto p = [&](uint32_t px, uint32_t py) {
                    return double(src.rgb[(size_t(py) * src.width + px) * 3 + c]);
                };
                const double top = p(u0, v0) + (p(u1, v0) - p(u0, v0)) * (u - u0);
                const double bottom = p(u0, v1) + (p(u1, v1) - p(u0, v1)) * (u - u0);
                page.rgb[(size_t(y) * page.width + x) * 3 + c] = uint8_t(std::lround(top + (bottom - top) * (v - v0)));
            }
        }
    return page;
}

TEST(RenderPage, EveryPixelIsTheBilinearSampleOfItsPosition)
{
    RgbImage pic;
    pic.width = 23;
    pic.height = 14;
    uint32_t seed = 7;
    for (size_t i = 0; i < size_t(pic.width) * pic.height * 3; ++i) {
        seed = seed * 1103515245u + 12345u;
        pic.rgb.push_back(uint8_t(seed >> 24));
    }
    for (const Scaling scaling : {Scaling::Fill, Scaling::Fit, Scaling::None})
        for (const Turn turn : {Turn::None, Turn::Clockwise, Turn::Half, Turn::CounterClockwise})
            for (const int orientation : {1, 2}) {  // 2: mirrored
                SCOPED_TRACE(::testing::Message() << "scaling " << int(scaling) << ", turn " << int(turn)
                                                  << ", orientation " << orientation);
                const FitPlan plan = planFit(pic.width, pic.height, 41, 29, scaling, turn, orientation);
                EXPECT_EQ(renderPage(pic, plan).rgb, sampledPerPixel(pic, plan).rgb);
            }
}

// A decoder that reduces while decoding (JPEG) asks for the print's scale
// and hands over smaller rows; the fit is planned again for them, with the
// turns of the picture's own size.
TEST(FittingTarget, RowsDecodedSmallerKeepThePicturesTurns)
{
    // 8000 x 7999 on a tall 4x6: turned a quarter; a quarter of its size
    // (2000 x 2000) is square and would not be turned on its own.
    FittingTarget target(1240, 1844, Scaling::Fill, Turn::Auto);
    std::string error;
    ASSERT_TRUE(target.begin(8000, 7999, 1, error)) << error;
    EXPECT_EQ(target.plan().quarterTurns, 1u);
    EXPECT_NEAR(target.decodeScale(), 1844.0 / 8000.0, 1e-9);
    target.decodedAt(2000, 2000);
    EXPECT_EQ(target.plan().quarterTurns, 1u);
    EXPECT_EQ(target.plan().reduce, 1u);
    EXPECT_EQ(target.plan().sourceWidth, 8000u) << "the picture's own size stays in the plan";
    // Rows of the reduced width, left half red, right half blue: after the
    // quarter clockwise the red half is at the top.
    std::vector<uint8_t> row(2000 * 3, 0);
    for (uint32_t x = 0; x < 2000; ++x) row[3 * x + (x < 1000 ? 0 : 2)] = 255;
    for (uint32_t y = 0; y < 2000; ++y) target.row(row.data());
    const RgbImage page = target.page();
    ASSERT_EQ(page.width, 1240u);
    ASSERT_EQ(page.height, 1844u);
    EXPECT_EQ(at(page, 620, 100)[0], 255);
    EXPECT_EQ(at(page, 620, 1744)[2], 255);
}

TEST(FittingTarget, AsksForNoReductionWhenThePrintIsNotSmaller)
{
    struct Case {
        uint32_t width, height;
        Scaling scaling;
        double scale;
    };
    const Case cases[] = {
        {6000, 4000, Scaling::Fill, 0.31},          // 1240 / 4000
        {6000, 4000, Scaling::Fit, 1844.0 / 6000},  // the whole picture
        {6000, 4000, Scaling::None, 1.0},           // one picture pixel per printer pixel
        {900, 600, Scaling::Fill, 1.0},             // enlarged
    };
    for (const Case &c : cases) {
        FittingTarget target(1844, 1240, c.scaling, Turn::Auto);
        std::string error;
        ASSERT_TRUE(target.begin(c.width, c.height, 1, error)) << error;
        EXPECT_NEAR(target.decodeScale(), c.scale, 1e-9) << c.width << "x" << c.height << " " << int(c.scaling);
    }
}

}  // namespace
