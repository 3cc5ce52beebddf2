#include "job_filters.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "image_fit.h"
#include "media_table.h"
#include "page_printer.h"
#include "pdf_document.h"
#include "sheet_queue.h"

namespace zylapp {

namespace {

Scaling scalingFor(pappl_scaling_t s)
{
    switch (s) {
    case PAPPL_SCALING_FIT:
    case PAPPL_SCALING_AUTO_FIT:
        return Scaling::Fit;
    case PAPPL_SCALING_NONE:
        return Scaling::None;
    default:
        return Scaling::Fill;  // fill, and auto on a borderless printer
    }
}

// orientation-requested for the paper held upright: a tall printer image
// (5x7, 6x8, 6x9) is the upright paper; a wide one (4x6, 3.5x5) is the
// upright paper turned a quarter counter-clockwise, so that a landscape
// picture on it (unturned) reads like one that CUPS turned clockwise onto
// portrait paper (see planFit). Portrait and landscape mean what IPP says on
// that upright paper: landscape is the content turned counter-clockwise.
Turn turnFor(ipp_orient_t orientation, const MediaKind &media)
{
    const bool pageWide = media.width > media.height;
    switch (orientation) {
    case IPP_ORIENT_PORTRAIT:
        return pageWide ? Turn::CounterClockwise : Turn::None;
    case IPP_ORIENT_LANDSCAPE:
        return pageWide ? Turn::Half : Turn::CounterClockwise;
    case IPP_ORIENT_REVERSE_LANDSCAPE:
        return pageWide ? Turn::None : Turn::Clockwise;
    case IPP_ORIENT_REVERSE_PORTRAIT:
        return pageWide ? Turn::Clockwise : Turn::Half;
    default:
        return Turn::Auto;
    }
}

// The job's margins (media-col, 1/100 mm, for the paper held upright) in
// pixels of the printer's image (a wide image is the upright paper turned a
// quarter counter-clockwise).
struct PixelMargins {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

PixelMargins marginsFor(const pappl_media_col_t &col, const MediaKind &media)
{
    auto px = [](int hundredthsMm) {
        return hundredthsMm > 0 ? static_cast<uint32_t>((hundredthsMm * kPrinterDpi + 1270) / 2540) : 0u;
    };
    PixelMargins m;
    if (media.width > media.height)
        m = {px(col.top_margin), px(col.right_margin), px(col.bottom_margin), px(col.left_margin)};
    else
        m = {px(col.left_margin), px(col.top_margin), px(col.right_margin), px(col.bottom_margin)};
    // Never more than a third of the paper on a side.
    m.left = std::min(m.left, media.width / 3u);
    m.right = std::min(m.right, media.width / 3u);
    m.top = std::min(m.top, media.height / 3u);
    m.bottom = std::min(m.bottom, media.height / 3u);
    return m;
}

bool fail(pappl_job_t *job, pappl_jreason_t reason, const std::string &message)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
    return false;
}

// How a job's pages are laid on its paper.
struct Layout {
    const MediaKind *media = nullptr;
    PageSettings settings;
    PixelMargins margins;
    Scaling scaling = Scaling::Fill;
    Turn turn = Turn::Auto;
    uint32_t innerWidth() const { return media->width - margins.left - margins.right; }
    uint32_t innerHeight() const { return media->height - margins.top - margins.bottom; }
};

bool jobLayout(pappl_job_t *job, int pages, Layout &layout, std::string &error)
{
    pappl_pr_options_t *options = papplJobCreatePrintOptions(job, static_cast<unsigned>(pages), true);
    layout.media = jobMedia(job, options, error);
    if (layout.media) {
        layout.settings = pageSettings(*options);
        // Without orientation-requested the picture is turned to the paper's shape.
        const ipp_orient_t orientation =
            papplJobGetAttribute(job, "orientation-requested") ? options->orientation_requested : IPP_ORIENT_NONE;
        // Bordered media: the picture goes inside the margins.
        layout.margins = marginsFor(options->media, *layout.media);
        layout.scaling = scalingFor(options->print_scaling);
        layout.turn = turnFor(orientation, *layout.media);
    }
    papplJobDeletePrintOptions(options);
    return layout.media != nullptr;
}

// The fitted picture of the job (on the area inside its margins).
RgbImage fittedPicture(pappl_job_t *job, const Layout &layout, FittingTarget &target)
{
    RgbImage page = target.page();
    const PixelMargins &m = layout.margins;
    if (m.left || m.top || m.right || m.bottom)
        page = placeOnPage(page, layout.media->width, layout.media->height, m.left, m.top);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Picture of %u x %u pixels on %s paper (%u x %u), %u quarter turn(s)%s.",
                target.plan().sourceWidth, target.plan().sourceHeight, layout.media->shortName, page.width, page.height,
                target.plan().quarterTurns, target.plan().mirror ? ", mirrored" : "");
    return page;
}

bool printPicture(pappl_job_t *job, bool (*read)(const std::string &, DecodeTarget &, std::string &))
{
    papplJobSetImpressions(job, 1);
    std::string error;
    Layout layout;
    if (!jobLayout(job, 1, layout, error)) return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, error);
    FittingTarget target(layout.innerWidth(), layout.innerHeight(), layout.scaling, layout.turn);
    const char *file = papplJobGetFilename(job);
    if (!file)  // the job was cancelled and its document removed
        return papplJobIsCanceled(job) ? true
                                       : fail(job, PAPPL_JREASON_JOB_DATA_INSUFFICIENT, "The job has no document.");
    if (!read(file, target, error)) return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
    if (papplJobIsCanceled(job)) return true;
    SheetQueue sheets(job, *layout.media, layout.settings);
    if (!sheets.add(fittedPicture(job, layout, target)) || !sheets.finish()) return papplJobIsCanceled(job);
    papplJobSetImpressionsCompleted(job, 1);
    setPrintedMessage(job, 1);
    return true;
}

// A PDF: every page rendered at the resolution its paper needs and fitted
// like a picture.
bool printPdf(pappl_job_t *job)
{
    const char *file = papplJobGetFilename(job);
    if (!file)
        return papplJobIsCanceled(job) ? true
                                       : fail(job, PAPPL_JREASON_JOB_DATA_INSUFFICIENT, "The job has no document.");
    const std::string path = file;
    std::string error;
    std::vector<PdfPage> pages;
    if (!readPdfPages(path, pages, error)) return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
    Layout layout;
    if (!jobLayout(job, static_cast<int>(pages.size()), layout, error))
        return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, error);
    // page-ranges (PAPPL takes one range).
    pappl_pr_options_t *options = papplJobCreatePrintOptions(job, static_cast<unsigned>(pages.size()), true);
    const unsigned first = std::max(1u, options->first_page);
    const unsigned last = std::min(static_cast<unsigned>(pages.size()),
                                   options->last_page ? options->last_page : static_cast<unsigned>(pages.size()));
    papplJobDeletePrintOptions(options);
    if (first > last)
        return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                    "The document has no page in page-ranges (it has " + std::to_string(pages.size()) + ").");
    papplJobSetImpressions(job, static_cast<int>(last - first + 1));
    unsigned printed = 0;
    SheetQueue sheets(job, *layout.media, layout.settings);
    for (unsigned n = first; n <= last && !papplJobIsCanceled(job); ++n) {
        FittingTarget target(layout.innerWidth(), layout.innerHeight(), layout.scaling, layout.turn);
        const double dpi =
            pdfRenderDpi(pages[n - 1], layout.innerWidth(), layout.innerHeight(), layout.scaling, layout.turn);
        if (!renderPdfPage(path, n, dpi, target, error)) return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
        if (papplJobIsCanceled(job)) break;
        if (!sheets.add(fittedPicture(job, layout, target))) return papplJobIsCanceled(job);
        papplJobSetImpressionsCompleted(job, static_cast<int>(++printed));
    }
    if (!papplJobIsCanceled(job) && !sheets.finish()) return papplJobIsCanceled(job);
    if (!papplJobIsCanceled(job)) setPrintedMessage(job, printed);
    return true;
}

bool jpegFilter(pappl_job_t *job, pappl_device_t *, void *)
{
    return printPicture(job, readJpeg);
}
bool pngFilter(pappl_job_t *job, pappl_device_t *, void *)
{
    return printPicture(job, readPng);
}
bool pdfFilter(pappl_job_t *job, pappl_device_t *, void *)
{
    return printPdf(job);
}

bool printable(const char *format)
{
    static const char *const kFormats[] = {"image/jpeg", "image/png", "image/pwg-raster", "image/urf",
                                           "application/pdf"};
    for (const char *f : kFormats)
        if (format && std::strcmp(format, f) == 0) return true;
    return false;
}

// PAPPL 1.3 takes a document whose format is not in document-format-supported
// (it looks for that list among the wrong attributes) and then aborts the
// job without saying why. The reason is added once the job has ended; the
// event arrives with PAPPL's locks held, so a thread of its own does it.
void onEvent(pappl_system_t *system, pappl_printer_t *printer, pappl_job_t *job, pappl_event_t event, void *)
{
    if (!(event & PAPPL_EVENT_JOB_COMPLETED) || !printer || !job || printable(papplJobGetFormat(job))) return;
    const char *format = papplJobGetFormat(job);
    const std::string type = format ? format : "unknown";
    const int printerId = papplPrinterGetID(printer), jobId = papplJobGetID(job);
    std::thread([system, printerId, jobId, type] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pappl_printer_t *p = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
        pappl_job_t *j = p ? papplPrinterFindJob(p, jobId) : nullptr;
        if (!j || papplJobGetState(j) != IPP_JSTATE_ABORTED) return;
        papplJobSetReasons(j, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        papplJobSetMessage(j, "Documents of type %s cannot be printed.", type.c_str());
    }).detach();
}

}  // namespace

void registerJobFilters(pappl_system_t *system)
{
    papplSystemSetEventCallback(system, onEvent, nullptr);
    papplSystemAddMIMEFilter(system, "image/jpeg", "application/octet-stream", jpegFilter, nullptr);
    papplSystemAddMIMEFilter(system, "image/png", "application/octet-stream", pngFilter, nullptr);
    // PDF only where Poppler's tools are installed (pdf_document.h).
    if (pdfToolsAvailable())
        papplSystemAddMIMEFilter(system, "application/pdf", "application/octet-stream", pdfFilter, nullptr);
    else
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "pdfinfo and pdftoppm (poppler-utils) were not found: PDF documents "
                 "are not offered.");
}

bool refuseRawFile(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *)
{
    return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                std::string("Documents of type ") + papplJobGetFormat(job) + " cannot be printed.");
}

}  // namespace zylapp
