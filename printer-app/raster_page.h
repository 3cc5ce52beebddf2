#pragma once
// PWG and Apple raster pages as PAPPL hands them over: the page header is
// checked against fixed limits, then the lines are fitted to the paper like a
// photo's rows (averaged down while they arrive, so a page never sits in
// memory at its full size). A page of one of the printer's paper sizes fills
// that paper; any other size (a Letter page that CUPS rendered, say) is
// fitted whole onto the job's paper.

#include <cstdint>
#include <memory>
#include <string>

#include "image_fit.h"
#include "media_table.h"

namespace zylapp {

enum class RasterColour { Rgb, Grey, Other };

struct RasterHeader {
    uint32_t width = 0, height = 0;  // pixels
    uint32_t xdpi = 0, ydpi = 0;
    uint32_t bitsPerColor = 0, bitsPerPixel = 0;
    RasterColour colour = RasterColour::Other;
};

// The limits of a page: resolutions from 72 to 1200 dpi, and at most the
// pixels the largest paper (6 x 9 inches) has at 1200 dpi. Larger pages are
// refused before anything is allocated for them.
constexpr uint32_t kMinRasterDpi = 72;
constexpr uint32_t kMaxRasterDpi = 1200;
constexpr uint64_t kMaxRasterPixels = uint64_t{6 * kMaxRasterDpi} * (9 * kMaxRasterDpi);

enum class RasterVerdict {
    Accepted,
    FormatError,  // the page cannot be a page of this printer (size, resolution)
    Unprintable,  // a kind of raster the printer does not take (colour space, depth)
};

// Checks a page header; the message says why a page is refused.
RasterVerdict checkRasterHeader(const RasterHeader &header, std::string &message);

// The paper a page of this header is for, or null when its size is none of
// the printer's papers.
const MediaKind *rasterPaper(const RasterHeader &header);

// One accepted page being collected and fitted to a paper of
// pageWidth x pageHeight printer pixels.
class RasterPage {
public:
    RasterPage(const RasterHeader &header, uint32_t pageWidth, uint32_t pageHeight, Scaling scaling);
    // Line y of the page (width pixels of 3 bytes for RGB, 1 for grey). Lines
    // come in order; any other is ignored.
    void line(uint32_t y, const uint8_t *pixels);
    // Every line of the page arrived.
    bool complete() const { return m_target.rows() == m_header.height; }
    uint32_t linesReceived() const { return m_target.rows(); }
    RgbImage page() { return m_target.page(); }
    const FitPlan &plan() const { return m_target.plan(); }

private:
    RasterHeader m_header;
    FittingTarget m_target;
    std::unique_ptr<uint8_t[]> m_rgb;  // one grey line as RGB
};

}  // namespace zylapp
