// ICC profiles for tests, written with LittleCMS into a directory the test
// chooses, so that colour tests run on real profile files.
#pragma once

#include <string>

namespace zyl::test {

// Each function writes one profile file into `dir` (which must exist) and
// returns its full path (`dir` + "/" + a fixed file name). They throw
// std::runtime_error when the profile cannot be built or written.

// sRGB (display class, RGB data, XYZ PCS). File "srgb.icc".
std::string writeSrgbProfile(const std::string &dir);

// A wide-gamut RGB display profile: Adobe-RGB-like primaries, D65 white,
// pure gamma 2.2 curves. Converting sRGB to it changes most pixels.
// File "wide-rgb.icc".
std::string writeWideRgbProfile(const std::string &dir);

// A CMYK output profile (class 'prtr', CMYK data, Lab PCS) with AToB0 and
// BToA0 lookup tables built from a simple under-colour-removal model over
// sRGB. Usable as either end of a transform. File "cmyk.icc".
std::string writeCmykProfile(const std::string &dir);

// A grey display profile with gamma 2.2: a colour space that is neither RGB
// nor CMYK. File "gray.icc".
std::string writeGrayProfile(const std::string &dir);

// All four profiles written into one directory.
struct IccProfiles {
    std::string srgb;
    std::string wideRgb;
    std::string cmyk;
    std::string gray;
};
IccProfiles writeAllProfiles(const std::string &dir);

}  // namespace zyl::test
