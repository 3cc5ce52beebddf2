#pragma once
// The paper sizes the printer reports, as IPP media: one row per paper entry
// of the printer (media code, image size in printer pixels, cut mode) with
// its PWG media name and its size in hundredths of millimetres. The printer
// prints borderless at 300 dpi; its image is a little larger than the paper
// (bleed).
//
// Two rows put two pictures on one sheet (README.md, "Two-image and split
// print"): the two-image mode (4x6 pictures, two on a 6x9 sheet, chosen by
// media-type kTwoImageType) and the split print (a 4x6 image cut into two
// 2x6 strips, one picture in each half of its lines).

#include <cstdint>
#include <span>

namespace zylapp {

enum class SheetMode : uint8_t {
    Single,    // one picture is the paper entry's image
    TwoImage,  // two whole images written one after the other make one sheet (cut mode 2)
    Split,     // two pictures share one image, one in each half of its lines (cut mode 4)
};

struct MediaKind {
    const char *pwgName;    // IPP "media" keyword
    const char *shortName;  // the printer's name for the loaded media it needs
    const char *mediaType;  // IPP media-type that selects the row, or null (any other)
    uint8_t mediaCode;      // media code of the paper entry
    uint16_t width;         // picture width in printer pixels (paper entry bytes 1-2)
    uint16_t height;        // picture height in lines
    uint16_t entryHeight;   // image height of the paper entry (bytes 3-4)
    uint8_t cutMode;        // cut mode of the paper entry (byte 6)
    SheetMode sheetMode;
    int sizeWidth;   // IPP media-size x-dimension (portrait), 1/100 mm
    int sizeLength;  // IPP media-size y-dimension (portrait), 1/100 mm

    bool paired() const { return sheetMode != SheetMode::Single; }
    // Lines of the RGB data written for one sheet: both images in the
    // two-image mode, else the paper entry's image.
    uint32_t sheetLines() const { return sheetMode == SheetMode::TwoImage ? 2u * entryHeight : entryHeight; }
};

// The media-type that selects the two-image mode for 4x6 pictures.
constexpr const char *kTwoImageType = "com.zyl.two-image";
// The media-type of every other row.
constexpr const char *kPhotoType = "photographic-glossy";

constexpr int kPrinterDpi = 300;
// The white border of the bordered media, every side, in 1/100 mm (3 mm).
constexpr int kBorderMargin = 300;

std::span<const MediaKind> mediaKinds();
// The row of a media name and media-type (null or empty: not the two-image
// mode).
const MediaKind *findMediaByName(const char *pwgName, const char *mediaType = nullptr);
// The row of a paper size (IPP media-size, 1/100 mm, within 1 mm, either
// orientation) and media-type, as for findMediaByName: for a job that names
// its size by dimensions only.
const MediaKind *findMediaByDimensions(int sizeWidth, int sizeLength, const char *mediaType = nullptr);
// The row of a paper entry.
const MediaKind *findMediaByEntry(uint8_t mediaCode, uint16_t width, uint16_t height, uint8_t cutMode);
// The single-picture row whose paper size (either orientation) matches a page of the given
// physical size within 2 %, or null.
const MediaKind *findMediaBySize(double widthInches, double heightInches);

}  // namespace zylapp
