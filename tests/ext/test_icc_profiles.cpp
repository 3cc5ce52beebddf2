// The profiles that colour tests rely on: each is a file LittleCMS reads back
// with the class and colour space it claims, and each converts colours.
#include "icc_profiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each test writes every profile with writeAllProfiles into a new directory made by mkdtemp under
// the system temp directory; TearDown removes that directory with all its contents.
class IccProfilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zyl-icc-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX of the template in place, so the string's own buffer is
        // passed and afterwards holds the created path; a null return means no directory was made.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_profiles = zyl::test::writeAllProfiles(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
    zyl::test::IccProfiles m_profiles;
};

// One profile to check: a member pointer that picks its path out of IccProfiles, the class and
// colour space LittleCMS must read from its header, and the 8-bit format to convert into.
struct Expected {
    std::string zyl::test::IccProfiles::*path;
    cmsProfileClassSignature cls;
    cmsColorSpaceSignature space;
    cmsUInt32Number format;
};

TEST_F(IccProfilesTest, EachProfileReadsBackAndConvertsFromSrgb)
{
    const Expected cases[] = {
        {&zyl::test::IccProfiles::srgb, cmsSigDisplayClass, cmsSigRgbData, TYPE_RGB_8},
        {&zyl::test::IccProfiles::wideRgb, cmsSigDisplayClass, cmsSigRgbData, TYPE_RGB_8},
        {&zyl::test::IccProfiles::cmyk, cmsSigOutputClass, cmsSigCmykData, TYPE_CMYK_8},
        {&zyl::test::IccProfiles::gray, cmsSigDisplayClass, cmsSigGrayData, TYPE_GRAY_8},
    };
    // The source is LittleCMS's built-in sRGB, not the written file, so a faulty written sRGB
    // profile cannot hide here.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    for (const Expected &e : cases) {
        const std::string &path = m_profiles.*e.path;
        SCOPED_TRACE(path);
        cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(cmsGetDeviceClass(p), e.cls);
        EXPECT_EQ(cmsGetColorSpace(p), e.space);
        cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, p, e.format, INTENT_PERCEPTUAL, 0);
        ASSERT_NE(t, nullptr);
        // White maps to paper (no ink) in CMYK, to full scale elsewhere.
        const unsigned char white[3] = {255, 255, 255};
        // Output is filled with nonzero values first, so a transform that writes nothing fails the
        // CMYK check; four bytes leave room for CMYK.
        unsigned char out[4] = {1, 2, 3, 4};
        cmsDoTransform(t, white, out, 1);
        if (e.space == cmsSigCmykData) {
            // The four inks together may total at most 4: {0,0,0,0} passes, {1,1,1,2} (sum 5)
            // fails.
            EXPECT_LE(out[0] + out[1] + out[2] + out[3], 4);
        } else {
            // Only the first channel is read, which covers gray as well as RGB.
            EXPECT_GE(out[0], 250);
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(p);
    }
    cmsCloseProfile(srgb);
}

TEST_F(IccProfilesTest, WideRgbDiffersFromSrgbAndCmykRoundTripsGrey)
{
    // Unlike the first test, all three profiles here are the written files.
    cmsHPROFILE srgb = cmsOpenProfileFromFile(m_profiles.srgb.c_str(), "r");
    cmsHPROFILE wide = cmsOpenProfileFromFile(m_profiles.wideRgb.c_str(), "r");
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(m_profiles.cmyk.c_str(), "r");
    ASSERT_TRUE(srgb && wide && cmyk);

    cmsHTRANSFORM toWide = cmsCreateTransform(srgb, TYPE_RGB_8, wide, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(toWide, nullptr);
    const unsigned char green[3] = {0, 200, 0};
    unsigned char out[3];
    // The same colour in the wide space must have red plus blue above 20 and green below 200.
    cmsDoTransform(toWide, green, out, 1);
    EXPECT_GT(out[0] + out[2], 20) << "a saturated sRGB green must gain red/blue in a wider gamut";
    EXPECT_LT(out[1], 200);
    cmsDeleteTransform(toWide);

    cmsHTRANSFORM toCmyk = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM back = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(toCmyk && back);
    const unsigned char grey[3] = {128, 128, 128};
    unsigned char ink[4], rgb[3];
    // Mid grey goes to CMYK and back with relative colorimetric both ways; black must exceed 20
    // and each returned channel must land between 122 and 134.
    cmsDoTransform(toCmyk, grey, ink, 1);
    EXPECT_GT(ink[3], 20) << "grey must use black ink";
    cmsDoTransform(back, ink, rgb, 1);
    for (unsigned char c : rgb) EXPECT_NEAR(c, 128, 6);
    cmsDeleteTransform(toCmyk);
    cmsDeleteTransform(back);
    cmsCloseProfile(srgb);
    cmsCloseProfile(wide);
    cmsCloseProfile(cmyk);
}

}  // namespace
