#pragma once
// PDF documents, rendered by Poppler's command-line tools in a process of
// their own: `pdfinfo` gives the pages and their sizes, `pdftoppm` renders
// one page at the resolution the paper needs and hands its rows over as PPM.
// A damaged or hostile PDF can only bring down that process, which runs with
// a memory and CPU-time limit. Offering PDF keeps a CUPS queue from making
// copies "by hand" (which it does not do for JPEG and PNG, losing them) and
// lets it send PDF and PostScript documents as PDF.

#include <string>
#include <vector>

#include "image_fit.h"

namespace zylapp {

struct PdfPage {
    double widthPoints = 0, heightPoints = 0;  // as shown, after the page's /Rotate
};

// Whether pdfinfo and pdftoppm were found (in PATH).
bool pdfToolsAvailable();

// The pages of a PDF file; false with a message for a file they cannot read.
bool readPdfPages(const std::string &path, std::vector<PdfPage> &pages, std::string &error);

// Renders page `number` (1-based) at `dpi` into the target.
bool renderPdfPage(const std::string &path, unsigned number, double dpi, DecodeTarget &target, std::string &error);

// The resolution at which a page of this size covers (fill) or fits into
// (fit) a paper area of width x height printer pixels, after the turn that
// `turn` gives it; at most kMaxPdfDpi.
double pdfRenderDpi(const PdfPage &page, uint32_t width, uint32_t height, Scaling scaling, Turn turn);

constexpr double kMaxPdfDpi = 1200;
constexpr int kMaxPdfPages = 999;

}  // namespace zylapp
