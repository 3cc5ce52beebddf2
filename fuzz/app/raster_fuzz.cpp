// libFuzzer target: any bytes as a PWG or Apple raster page, read the way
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

#include "raster_header_cups.h"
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

uint32_t bigEndian(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// libcups allocates (calloc, untouched) a line of the declared length as it
// reads a page header, before PAPPL or the application sees the page; the
// longest line of a page the application accepts is 16384 pixels of 6 bytes.
// Inputs declaring longer lines are skipped so that libFuzzer's allocation
// limit does not stop on libcups's buffer. First page header only: CUPS and
// PWG raster of either byte order (sync word, then the width at 372, bits
// per pixel at 388 and bytes per line at 392 of the header) and Apple raster
// ("UNIRAST", page count, then bits per pixel at 0 and the width at 12 of
// the page header).
bool lineWithinReason(const uint8_t *data, size_t size)
{
    uint64_t width = 0, bits = 0, lineBytes = 0;
    const bool big = size >= 4 && std::memcmp(data, "RaS", 3) == 0;
    const bool little = size >= 4 && std::memcmp(data + 1, "SaR", 3) == 0;
    if ((big || little) && size >= 4 + 396) {
        // Either byte order: libcups swaps a header written little-endian.
        const auto field = [&](size_t at) {
            const uint32_t v = bigEndian(data + 4 + at);
            return little ? __builtin_bswap32(v) : v;
        };
        width = field(372);
        bits = field(388);
        lineBytes = field(392);
    } else if (big || little) {
        return false;  // too short for a page header: nothing for libcups to read
    } else if (size >= 12 + 16 && std::memcmp(data, "UNIRAST", 7) == 0) {
        bits = data[12];
        width = bigEndian(data + 12 + 12);
    } else {
        return true;  // not a raster libcups reads: it refuses it itself
    }
    return (width * bits + 7) / 8 <= uint64_t{16384} * 6 && lineBytes <= uint64_t{16384} * 6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!lineWithinReason(data, size)) return 0;
    Input in{data, size};
    cups_raster_t *raster = cupsRasterOpenIO(readInput, &in, CUPS_RASTER_READ);
    if (raster == nullptr) return 0;
    cups_page_header2_t h;
    // One page: PAPPL reads further pages the same way, and each header read
    // would need the check above.
    for (int pages = 0; pages < 1 && cupsRasterReadHeader2(raster, &h); ++pages) {
        // What PAPPL refuses before the application sees the page.
        if (h.cupsWidth == 0 || h.cupsHeight == 0 || (h.cupsBitsPerColor != 1 && h.cupsBitsPerColor != 8) ||
            h.cupsColorOrder != CUPS_ORDER_CHUNKED || h.cupsBytesPerLine != (h.cupsWidth * h.cupsBitsPerPixel + 7) / 8)
            break;
        const zylapp::RasterHeader header = zylapp::rasterHeaderOf(h);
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
