/*
 * Checks raster page headers against the printer's limits and collects accepted pages line by line
 * into a FittingTarget. checkRasterHeader tests depth and colour first, then resolution, then
 * size, so its message names the first rule that failed. rasterPaper turns pixels and dpi into
 * inches to find a paper. RasterPage passes lines on only in order and widens grey lines to RGB
 * first.
 */
#include "raster_page.h"

namespace zylapp {

RasterVerdict checkRasterHeader(const RasterHeader &h, std::string &message)
{
    const bool rgb = h.colour == RasterColour::Rgb, grey = h.colour == RasterColour::Grey;
    // Grey must be 8 bits a pixel and RGB 24; 16-bit or other colour spaces are refused as
    // unprintable.
    if (h.bitsPerColor != 8 || !(rgb || grey) || h.bitsPerPixel != (rgb ? 24u : 8u)) {
        message = "Raster pages must be 8-bit sRGB, RGB or grey (this one has " + std::to_string(h.bitsPerPixel) +
                  " bits per pixel).";
        return RasterVerdict::Unprintable;
    }
    const std::string size = std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels at " +
                             std::to_string(h.xdpi) + " x " + std::to_string(h.ydpi) + " dpi";
    if (h.xdpi < kMinRasterDpi || h.ydpi < kMinRasterDpi || h.xdpi > kMaxRasterDpi || h.ydpi > kMaxRasterDpi) {
        message = "The raster page of " + size + " is refused: this printer takes " + std::to_string(kMinRasterDpi) +
                  " to " + std::to_string(kMaxRasterDpi) + " dpi.";
        return RasterVerdict::FormatError;
    }
    const ImageLimits limits;
    // The product is taken in 64 bits so it cannot wrap: 7200 x 10800 at 1200 dpi is 77,760,000
    // pixels, exactly the limit, and is accepted.
    if (h.width < limits.minSide || h.height < limits.minSide || h.width > limits.maxSide ||
        h.height > limits.maxSide || uint64_t{h.width} * h.height > kMaxRasterPixels) {
        message = "The raster page of " + size + " is refused: pages of " + std::to_string(limits.minSide) + " to " +
                  std::to_string(limits.maxSide) + " pixels a side and at most " +
                  std::to_string(kMaxRasterPixels / 1000000) + " million pixels are printed.";
        return RasterVerdict::FormatError;
    }
    return RasterVerdict::Accepted;
}

const MediaKind *rasterPaper(const RasterHeader &h)
{
    // A zero resolution would divide by zero, so such a page matches no paper.
    if (h.xdpi == 0 || h.ydpi == 0) return nullptr;
    // For example, 7200 x 10800 pixels at 1200 dpi gives a 6 x 9 inch page.
    return findMediaBySize(double(h.width) / h.xdpi, double(h.height) / h.ydpi);
}

RasterPage::RasterPage(const RasterHeader &header, uint32_t pageWidth, uint32_t pageHeight, Scaling scaling)
    : m_header(header), m_target(pageWidth, pageHeight, scaling, Turn::Auto)
{
    std::string unused;
    m_target.begin(header.width, header.height, 1, unused);
    // Only grey pages need this buffer of width * 3 bytes; RGB lines go straight to the target.
    if (header.colour == RasterColour::Grey) m_rgb = std::make_unique<uint8_t[]>(static_cast<size_t>(header.width) * 3);
}

void RasterPage::line(uint32_t y, const uint8_t *pixels)
{
    if (y != m_target.rows() || y >= m_header.height) return;
    if (!m_rgb) {
        m_target.row(pixels);
        return;
    }
    uint8_t *out = m_rgb.get();
    // Each grey byte is copied into R, G and B.
    for (uint32_t x = 0; x < m_header.width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = pixels[x];
    m_target.row(out);
}

}  // namespace zylapp
