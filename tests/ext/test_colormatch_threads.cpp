// The colour library used from several threads at once: conversions on one
// shared world while other threads open and close profiles and create and
// dispose worlds. Every conversion must still equal LittleCMS alone.
#include "colormatch_fixture.h"

#include <atomic>
#include <thread>

namespace zyl::test {
namespace {

TEST_F(ColorMatchTest, ConcurrentUseKeepsResultsExact)
{
    const uint32_t width = 256, height = 8;
    const std::vector<uint8_t> src = randomBytes(size_t{width} * height * 3, 5);
    std::vector<uint8_t> expected(src.size());
    lcmsConvert(m_icc.srgb, m_icc.wideRgb, 1, 3, 3, src.data(), expected.data(), width, height, width * 3, width * 3);

    const intptr_t shared = world(m_icc.srgb, m_icc.wideRgb, 1, nullptr);
    ASSERT_NE(shared, 0);
    std::atomic<int> mismatches{0}, failures{0};

    auto convertLoop = [&] {
        for (int i = 0; i < 40; ++i) {
            std::vector<uint8_t> buf = src;
            QorCMPixelMap m{width, height, 3, width * 3, buf.data()};
            if (QorCMMatchPixelMap(shared, &m, &m) != QORCM_OK) ++failures;
            if (buf != expected) ++mismatches;
        }
    };
    auto churnLoop = [&] {
        for (int i = 0; i < 40; ++i) {
            uint32_t a = 0, b = 0;
            if (QorCMOpenProfile(m_icc.srgb.c_str(), &a) != QORCM_OK) ++failures;
            if (QorCMOpenProfile(m_icc.cmyk.c_str(), &b) != QORCM_OK) ++failures;
            // Both ends on one profile, and one profile shared by two worlds.
            intptr_t w1 = QorCMCreateColorWorld(i % 4, &a, nullptr, &b, nullptr);
            intptr_t w2 = QorCMCreateColorWorld(0, &a, nullptr, &a, nullptr);
            if (w1 == 0 || w2 == 0) ++failures;
            if (QorCMGetNumsOfOutPixComp(w1) != 4) ++failures;
            QorCMCloseProfile(&a);
            QorCMCloseProfile(&b);
            QorCMDisposeColorWorld(w1);
            QorCMDisposeColorWorld(w2);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back(convertLoop);
    for (int i = 0; i < 2; ++i) threads.emplace_back(churnLoop);
    for (auto &t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(QorCMDisposeColorWorld(shared), QORCM_OK);
}

// Disposing a world while another thread converts with it must neither crash
// nor corrupt: the conversion either completes exactly or is refused.
TEST_F(ColorMatchTest, DisposeDuringConversionIsSafe)
{
    const uint32_t width = 512, height = 16;
    const std::vector<uint8_t> src = randomBytes(size_t{width} * height * 3, 9);
    std::vector<uint8_t> expected(src.size());
    lcmsConvert(m_icc.srgb, m_icc.wideRgb, 0, 3, 3, src.data(), expected.data(), width, height, width * 3, width * 3);
    for (int round = 0; round < 20; ++round) {
        intptr_t w = world(m_icc.srgb, m_icc.wideRgb, 0, nullptr);
        ASSERT_NE(w, 0);
        std::atomic<bool> bad{false};
        std::thread converter([&] {
            for (int i = 0; i < 5; ++i) {
                std::vector<uint8_t> buf = src;
                QorCMPixelMap m{width, height, 3, width * 3, buf.data()};
                int32_t r = QorCMMatchPixelMap(w, &m, &m);
                if (r == QORCM_OK ? buf != expected : (r != QORCM_ERR_REFERENCE || buf != src)) bad = true;
            }
        });
        EXPECT_EQ(QorCMDisposeColorWorld(w), QORCM_OK);
        converter.join();
        EXPECT_FALSE(bad.load()) << "round " << round;
    }
}

}  // namespace
}  // namespace zyl::test
