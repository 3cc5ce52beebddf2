// Shared pieces of the colour-library tests: a temporary directory with the
// test ICC profiles, and the conversion LittleCMS alone gives for the same
// files, the reference every colour world is compared with.
#pragma once

#include "icc_profiles.h"
#include "qorcm.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace zyl::test {

class ColorMatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zyl-cm-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_icc = writeAllProfiles(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Opens a profile through the library; fails the test when it cannot.
    uint32_t open(const std::string &path)
    {
        uint32_t ref = 0;
        EXPECT_EQ(QorCMOpenProfile(path.c_str(), &ref), QORCM_OK) << path;
        EXPECT_NE(ref, 0u);
        return ref;
    }

    // A world from one profile file to another, the profiles closed again.
    intptr_t world(const std::string &in, const std::string &out, int32_t intent, const uint8_t *tables)
    {
        uint32_t a = open(in), b = open(out);
        intptr_t w = QorCMCreateColorWorld(intent, &a, nullptr, &b, tables);
        QorCMCloseProfile(&a);
        QorCMCloseProfile(&b);
        return w;
    }

    std::string m_dir;
    IccProfiles m_icc;
};

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>(gen());
    return v;
}

inline cmsUInt32Number formatFor(uint32_t components)
{
    return components == 4 ? TYPE_CMYK_8 : TYPE_RGB_8;
}

// LittleCMS alone on the same files: default flags, one line at a time.
// Lines are `bplIn` / `bplOut` apart; bytes between lines stay as in `out`.
inline void lcmsConvert(const std::string &in, const std::string &out, int32_t intent, uint32_t inComp,
                        uint32_t outComp, const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t height,
                        uint32_t bplIn, uint32_t bplOut)
{
    cmsHPROFILE a = cmsOpenProfileFromFile(in.c_str(), "r");
    cmsHPROFILE b = cmsOpenProfileFromFile(out.c_str(), "r");
    ASSERT_TRUE(a && b);
    cmsHTRANSFORM t =
        cmsCreateTransform(a, formatFor(inComp), b, formatFor(outComp), static_cast<cmsUInt32Number>(intent), 0);
    ASSERT_NE(t, nullptr);
    for (uint32_t y = 0; y < height; ++y) cmsDoTransform(t, src + size_t{y} * bplIn, dst + size_t{y} * bplOut, width);
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
}

// A table block: table 0 and 4 as given (identity normally), 1-3 the post tables.
struct TableBlock {
    uint8_t bytes[QORCM_TABLE_BLOCK_SIZE];
    static TableBlock identity()
    {
        TableBlock t;
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < 256; ++i) t.bytes[k * 256 + i] = static_cast<uint8_t>(i);
        return t;
    }
    uint8_t post(int component, uint8_t v) const { return bytes[(component + 1) * 256 + v]; }
};

}  // namespace zyl::test
