#pragma once
// The paper sizes the printer reports, as IPP media: one row per paper entry
// of the printer (media code and image size in printer pixels) with its PWG
// media name and its size in hundredths of millimetres. The printer prints
// borderless at 300 dpi; its image is a little larger than the paper (bleed).

#include <cstdint>
#include <span>

namespace zylapp {

struct MediaKind {
    const char *pwgName;   // IPP "media" keyword
    const char *shortName; // the printer's name for the media
    uint8_t mediaCode;     // media code of the paper entry
    uint16_t width;        // image width in printer pixels (paper entry bytes 1-2)
    uint16_t height;       // image height in lines (paper entry bytes 3-4)
    int sizeWidth;         // IPP media-size x-dimension (portrait), 1/100 mm
    int sizeLength;        // IPP media-size y-dimension (portrait), 1/100 mm
};

constexpr int kPrinterDpi = 300;
// The white border of the bordered media, every side, in 1/100 mm (3 mm).
constexpr int kBorderMargin = 300;

std::span<const MediaKind> mediaKinds();
const MediaKind *findMediaByName(const char *pwgName);
// The row of a paper entry (cut mode 0 only: the split and two-image modes
// are not offered as IPP media).
const MediaKind *findMediaByEntry(uint8_t mediaCode, uint16_t width, uint16_t height, uint8_t cutMode);
// The row whose paper size (either orientation) matches a page of the given
// physical size within 2 %, or null.
const MediaKind *findMediaBySize(double widthInches, double heightInches);

}  // namespace zylapp
