// Grid conversions from several threads at once (each cut into parts on the
// library's helpers) and worlds disposed while their grid is being built.
#include "color_grid.h"
#include "colormatch_fixture.h"
#include "grid_access.h"

#include <atomic>
#include <thread>

namespace zyl::test {
namespace {

TEST_F(ColorMatchTest, GridConversionsFromSeveralThreadsAgree)
{
    if (!qorcm::gridHasVectorForm()) GTEST_SKIP() << "no grids without a vector form of the loop";
    const uint32_t width = 400, height = 200;
    const std::vector<uint8_t> src = randomBytes(size_t{width} * height * 3, 41);
    const intptr_t w = world(m_icc.srgb, m_icc.wideRgb, 0, nullptr);
    ASSERT_NE(w, 0);
    ASSERT_TRUE(qorcm::waitForGrid(w));
    std::vector<uint8_t> expected = src;
    QorCMPixelMap e{width, height, 3, width * 3, expected.data()};
    ASSERT_EQ(QorCMMatchPixelMap(w, &e, &e), QORCM_OK);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i) {
                std::vector<uint8_t> buf = src;
                QorCMPixelMap m{width, height, 3, width * 3, buf.data()};
                if (QorCMMatchPixelMap(w, &m, &m) != QORCM_OK || buf != expected) ++mismatches;
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(QorCMDisposeColorWorld(w), QORCM_OK);
}

// A world converts enough to start its grid and is disposed at once; the
// build stops on its own and later worlds still get their grids.
TEST_F(ColorMatchTest, DisposeWhileTheGridIsBuilt)
{
    const uint32_t width = 1024, height = 1025;  // one map is enough to start the build
    std::vector<uint8_t> buf = randomBytes(size_t{width} * height * 3, 43);
    for (int round = 0; round < 3; ++round) {
        const intptr_t w = world(m_icc.srgb, m_icc.wideRgb, round, nullptr);
        ASSERT_NE(w, 0);
        QorCMPixelMap m{width, height, 3, width * 3, buf.data()};
        ASSERT_EQ(QorCMMatchPixelMap(w, &m, &m), QORCM_OK);
        EXPECT_EQ(QorCMDisposeColorWorld(w), QORCM_OK);
    }
    const intptr_t w = world(m_icc.srgb, m_icc.cmyk, 0, nullptr);
    EXPECT_EQ(qorcm::waitForGrid(w), qorcm::gridHasVectorForm());
    QorCMDisposeColorWorld(w);
}

}  // namespace
}  // namespace zyl::test
