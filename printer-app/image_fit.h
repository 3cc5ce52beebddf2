#pragma once
// Fitting a picture to the paper: the decoders hand over RGB rows one at a
// time, a row reducer averages them down by a whole factor while they arrive
// (so a large photo never sits in memory at full size), and the page renderer
// turns, scales and places the reduced picture on the paper's pixel grid
// (bilinear sampling, white where the picture does not reach).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zylapp {

struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3, rows top to bottom
};

enum class Scaling {
    Fill,  // cover the whole paper, cropping what sticks out (centred)
    Fit,   // the whole picture on the paper, centred, white around it
    None,  // one picture pixel per printer pixel, centred and cropped
};

// How the picture is turned: quarter turns clockwise.
enum class Turn { Auto, None, Clockwise, Half, CounterClockwise };

// Picture sizes accepted for printing.
struct ImageLimits {
    uint32_t minSide = 16;
    uint32_t maxSide = 16384;
};

struct FitPlan {
    uint32_t pageWidth = 0, pageHeight = 0;      // printer pixels
    uint32_t sourceWidth = 0, sourceHeight = 0;  // the picture as decoded
    unsigned quarterTurns = 0;                   // clockwise, 0-3
    bool mirror = false;                         // mirrored left to right before turning
    Scaling scaling = Scaling::Fill;
    uint32_t reduce = 1;  // whole factor the rows are averaged down by
    double scale = 1.0;   // printer pixels per picture pixel (Fill and Fit; 1 for None)
};

// `orientation` is the picture's EXIF orientation (1 to 8; 1 as stored):
// the turn to the paper's shape acts on the picture as it is meant to be
// seen, and the plan's turns and mirror include the EXIF ones.
FitPlan planFit(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t pageWidth, uint32_t pageHeight, Scaling scaling,
                Turn turn, int orientation = 1);

// Averages blocks of factor x factor pixels as rows arrive (partial blocks at
// the right and bottom edges average what they have).
class RowReducer {
public:
    RowReducer(uint32_t width, uint32_t height, uint32_t factor);
    void addRow(const uint8_t *rgb);
    bool complete() const { return m_rowsIn == m_height; }
    uint32_t rowsIn() const { return m_rowsIn; }
    RgbImage take();

private:
    void flush();
    uint32_t m_width, m_height, m_factor;
    uint32_t m_rowsIn = 0, m_rowsInBlock = 0;
    std::vector<uint32_t> m_sums;
    RgbImage m_out;
};

// Renders the page of plan.pageWidth x plan.pageHeight from the reduced
// picture (which must be the one the plan's reduction made).
RgbImage renderPage(const RgbImage &reduced, const FitPlan &plan);

// The page in grey (luma of sRGB, Rec. 601 weights), for
// print-color-mode=monochrome: each pixel's three components made equal.
void makeGrey(RgbImage &page);

// A picture of the area inside a page's margins placed on a white page of
// pageWidth x pageHeight, its top left corner at (left, top).
RgbImage placeOnPage(const RgbImage &inner, uint32_t pageWidth, uint32_t pageHeight, uint32_t left, uint32_t top);

// What a decoder feeds: first the picture size and its EXIF orientation (the
// target may refuse it), then every row as 8-bit RGB.
class DecodeTarget {
public:
    virtual ~DecodeTarget() = default;
    virtual bool begin(uint32_t width, uint32_t height, int orientation, std::string &error) = 0;
    virtual void row(const uint8_t *rgb) = 0;
    // Asked after begin(): the smallest scale (at most 1) the picture may be
    // reduced to while it is decoded. A decoder that reduces (libjpeg's DCT
    // scaling) calls decodedAt() with the size of its rows before the first.
    virtual double decodeScale() const { return 1.0; }
    virtual void decodedAt(uint32_t width, uint32_t height)
    {
        (void)width;
        (void)height;
    }
};

// The usual target: checks the limits, plans the fit and reduces the rows.
class FittingTarget : public DecodeTarget {
public:
    FittingTarget(uint32_t pageWidth, uint32_t pageHeight, Scaling scaling, Turn turn, ImageLimits limits = {});
    bool begin(uint32_t width, uint32_t height, int orientation, std::string &error) override;
    void row(const uint8_t *rgb) override;
    // The print's scale: the decoder may reduce to it, never below.
    double decodeScale() const override;
    // Rows come at this size: the fit is planned again for it (same turns).
    void decodedAt(uint32_t width, uint32_t height) override;
    // Rows taken so far.
    uint32_t rows() const { return m_reducer ? m_reducer->rowsIn() : 0; }
    // The finished page; call after the decoder succeeded (rows that never
    // came are white).
    RgbImage page();
    // The plan; sourceWidth and sourceHeight are the picture's own size
    // even when the decoder reduced it.
    const FitPlan &plan() const { return m_plan; }

private:
    uint32_t m_pageWidth, m_pageHeight;
    uint32_t m_rowWidth = 0;  // pixels of each row as the decoder hands them over
    Scaling m_scaling;
    Turn m_turn;
    ImageLimits m_limits;
    FitPlan m_plan;
    std::unique_ptr<RowReducer> m_reducer;
};

// Decoders: false with a message for a file that is not a usable picture.
// A JPEG whose data is damaged or cut short (any libjpeg warning about the
// picture data), or whose decoding needs more than kJpegMemoryLimit, is not
// usable: it would print grey or partly grey.
bool readJpeg(const std::string &path, DecodeTarget &target, std::string &error);
bool readJpeg(std::FILE *file, DecodeTarget &target, std::string &error);
bool readPng(const std::string &path, DecodeTarget &target, std::string &error);
bool readPng(std::FILE *file, DecodeTarget &target, std::string &error);

// The most memory libjpeg may use for one picture (a progressive JPEG keeps
// all its coefficients: about 3 bytes a pixel with 4:2:0 colour, 6 with 4:4:4).
constexpr long kJpegMemoryLimit = 256L << 20;

}  // namespace zylapp
