// A CUPS page header in the form the page checks take (raster_page.h): the
// one conversion the application's raster jobs and the raster fuzz targets
// share. Header-only: it reads the header's fields, no libcups function.
#pragma once

#include <cups/raster.h>

#include "raster_page.h"

namespace zylapp {

inline RasterColour rasterColourOf(cups_cspace_t space)
{
    switch (space) {
    case CUPS_CSPACE_SRGB:
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_ADOBERGB:
        return RasterColour::Rgb;
    case CUPS_CSPACE_SW:
    case CUPS_CSPACE_W:
        return RasterColour::Grey;
    default:
        return RasterColour::Other;
    }
}

inline RasterHeader rasterHeaderOf(const cups_page_header2_t &h)
{
    RasterHeader header;
    header.width = h.cupsWidth;
    header.height = h.cupsHeight;
    header.xdpi = h.HWResolution[0];
    header.ydpi = h.HWResolution[1];
    header.bitsPerColor = h.cupsBitsPerColor;
    header.bitsPerPixel = h.cupsBitsPerPixel;
    header.colour = rasterColourOf(h.cupsColorSpace);
    return header;
}

}  // namespace zylapp
