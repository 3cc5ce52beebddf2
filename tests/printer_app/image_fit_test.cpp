// The fitting steps on their own: how a picture is turned and reduced for a
// paper, and what the reducer and the renderer make of known pictures.
#include <gtest/gtest.h>

#include "image_fit.h"

using namespace zylapp;

namespace {

struct PlanCase {
    uint32_t width, height;     // picture
    uint32_t pageW, pageH;      // paper in printer pixels
    Scaling scaling;
    Turn turn;
    unsigned quarterTurns;
    uint32_t reduce;
};

TEST(FitPlan, TurnsAndReducesByTheScaleOfThePrint)
{
    const PlanCase cases[] = {
        {6000, 4000, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 3},   // 0.31 -> average 3 x 3
        {4000, 6000, 1844, 1240, Scaling::Fill, Turn::Auto, 3, 3},   // portrait on landscape paper: counter-clockwise
        {6000, 4000, 1548, 2140, Scaling::Fill, Turn::Auto, 1, 2},   // landscape on 5x7: clockwise
        {4000, 6000, 1548, 2140, Scaling::Fill, Turn::Auto, 0, 2},   // portrait on 5x7: 0.387 -> 2
        {1500, 1000, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 1},   // enlarged: nothing to average
        {16384, 100, 1844, 1240, Scaling::Fit, Turn::Auto, 0, 8},    // fit: 0.1125 -> 8
        {16384, 100, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 1},   // fill: enlarged by 12.4
        {1000, 1000, 1844, 1240, Scaling::Fill, Turn::Auto, 0, 1},   // square: never turned
        {900, 600, 1844, 1240, Scaling::Fill, Turn::Clockwise, 1, 1},
        {900, 600, 1844, 1240, Scaling::None, Turn::Half, 2, 1},     // none: no scaling at all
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
    for (const auto &row : rows)
        r.addRow(row);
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

const uint8_t *at(const RgbImage &img, uint32_t x, uint32_t y) { return &img.rgb[(size_t(y) * img.width + x) * 3]; }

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
    for (auto [w, h, ok] : {std::tuple{15u, 100u, false}, std::tuple{16u, 16u, true},
                            std::tuple{16384u, 20u, true}, std::tuple{16385u, 20u, false}}) {
        FittingTarget t(1844, 1240, Scaling::Fill, Turn::Auto);
        std::string error;
        EXPECT_EQ(t.begin(w, h, 1, error), ok) << w << "x" << h;
        EXPECT_EQ(error.empty(), ok) << error;
    }
}

}  // namespace
