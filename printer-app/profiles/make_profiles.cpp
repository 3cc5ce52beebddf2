// Writes the two ICC profiles the printer application ships: sRGB (what
// photos and IPP raster are in) and the printer's own RGB profile, a
// matrix/shaper model of the dye-sublimation print: primaries a little
// narrower than sRGB's and a flatter tone curve, so matching sRGB to it
// deepens the mid-tones and saturates colours the way the prints need.
//
//   zylapp_make_profiles DIR   ->  DIR/srgb.icc, DIR/zyl-r7310.icc
#include <cstdio>
#include <string>

#include <lcms2.h>

namespace {

bool writeProfile(cmsHPROFILE profile, const char *description, const std::string &path)
{
    if (!profile) return false;
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLU *copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
    const bool ok = cmsSaveProfileToFile(profile, path.c_str());
    cmsMLUfree(text);
    cmsMLUfree(copyright);
    cmsCloseProfile(profile);
    return ok;
}

cmsHPROFILE printerProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {
        {0.6280, 0.3360, 1.0},
        {0.3050, 0.5850, 1.0},
        {0.1560, 0.0780, 1.0},
    };
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (profile) cmsSetDeviceClass(profile, cmsSigOutputClass);
    return profile;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    if (!writeProfile(cmsCreate_sRGBProfile(), "sRGB (zyl-printer-app)", dir + "/srgb.icc") ||
        !writeProfile(printerProfile(), "ZYL-R7310 dye-sublimation RGB", dir + "/zyl-r7310.icc")) {
        std::fprintf(stderr, "%s: cannot write the profiles into %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
