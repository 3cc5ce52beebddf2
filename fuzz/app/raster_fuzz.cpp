// libFuzzer target: any bytes as a PWG or Apple raster job, read the way
// PAPPL hands pages to the application (libcups's raster reader, PAPPL's own
// checks of a page header), then through the application's page limits and
// its line collection and fitting onto the page's paper (4x6 when the size
// is none of the papers).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <cups/raster.h>

#include "raster_page.h"

namespace {

struct Input {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

ssize_t readInput(void *context, unsigned char *buffer, size_t bytes)
{
    Input *in = static_cast<Input *>(context);
    const size_t n = std::min(bytes, in->size - in->at);
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    return static_cast<ssize_t>(n);
}

zylapp::RasterColour colourOf(cups_cspace_t space)
{
    switch (space) {
    case CUPS_CSPACE_SRGB:
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_ADOBERGB: return zylapp::RasterColour::Rgb;
    case CUPS_CSPACE_SW:
    case CUPS_CSPACE_W: return zylapp::RasterColour::Grey;
    default: return zylapp::RasterColour::Other;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in{data, size};
    cups_raster_t *raster = cupsRasterOpenIO(readInput, &in, CUPS_RASTER_READ);
    if (raster == nullptr) return 0;
    cups_page_header2_t h;
    for (int pages = 0; pages < 4 && cupsRasterReadHeader2(raster, &h); ++pages) {
        // What PAPPL refuses before the application sees the page.
        if (h.cupsWidth == 0 || h.cupsHeight == 0 || (h.cupsBitsPerColor != 1 && h.cupsBitsPerColor != 8) ||
            h.cupsColorOrder != CUPS_ORDER_CHUNKED || h.cupsBytesPerLine != (h.cupsWidth * h.cupsBitsPerPixel + 7) / 8)
            break;
        zylapp::RasterHeader header;
        header.width = h.cupsWidth;
        header.height = h.cupsHeight;
        header.xdpi = h.HWResolution[0];
        header.ydpi = h.HWResolution[1];
        header.bitsPerColor = h.cupsBitsPerColor;
        header.bitsPerPixel = h.cupsBitsPerPixel;
        header.colour = colourOf(h.cupsColorSpace);
        std::string message;
        if (zylapp::checkRasterHeader(header, message) != zylapp::RasterVerdict::Accepted) {
            if (message.empty()) std::abort();
            break;
        }
        const zylapp::MediaKind *paper = zylapp::rasterPaper(header);
        const zylapp::MediaKind &media = paper ? *paper : zylapp::mediaKinds()[0];
        zylapp::RasterPage page(header, media.width, media.height,
                                paper ? zylapp::Scaling::Fill : zylapp::Scaling::Fit);
        std::unique_ptr<uint8_t[]> line(new uint8_t[h.cupsBytesPerLine]);
        for (uint32_t y = 0; y < h.cupsHeight; ++y) {
            if (!cupsRasterReadPixels(raster, line.get(), h.cupsBytesPerLine)) break;
            page.line(y, line.get());
        }
        const zylapp::RgbImage out = page.page();
        if (out.rgb.size() != size_t{media.width} * media.height * 3) std::abort();
    }
    cupsRasterClose(raster);
    return 0;
}
