#include "job_filters.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "image_fit.h"
#include "media_table.h"
#include "page_printer.h"

namespace zylapp {

namespace {

Scaling scalingFor(pappl_scaling_t s)
{
    switch (s) {
    case PAPPL_SCALING_FIT:
    case PAPPL_SCALING_AUTO_FIT: return Scaling::Fit;
    case PAPPL_SCALING_NONE: return Scaling::None;
    default: return Scaling::Fill;  // fill, and auto on a borderless printer
    }
}

// orientation-requested on a page of the printer's shape: portrait and
// landscape are meant for the paper held upright (portrait); the printer's
// image of 4x6 and 3.5x5 lies across (wider than high).
Turn turnFor(ipp_orient_t orientation, const MediaKind &media)
{
    const bool pageWide = media.width > media.height;
    switch (orientation) {
    case IPP_ORIENT_PORTRAIT: return pageWide ? Turn::Clockwise : Turn::None;
    case IPP_ORIENT_LANDSCAPE: return pageWide ? Turn::None : Turn::CounterClockwise;
    case IPP_ORIENT_REVERSE_LANDSCAPE: return pageWide ? Turn::Half : Turn::Clockwise;
    case IPP_ORIENT_REVERSE_PORTRAIT: return pageWide ? Turn::CounterClockwise : Turn::Half;
    default: return Turn::Auto;
    }
}

bool fail(pappl_job_t *job, pappl_jreason_t reason, const std::string &message)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
    return false;
}

bool printPicture(pappl_job_t *job, bool (*read)(const std::string &, DecodeTarget &, std::string &))
{
    papplJobSetImpressions(job, 1);
    pappl_pr_options_t *options = papplJobCreatePrintOptions(job, 1, true);
    std::string error;
    const MediaKind *media = jobMedia(job, options, error);
    if (!media) {
        papplJobDeletePrintOptions(options);
        return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, error);
    }
    PageSettings settings;
    settings.copies = options->copies > 0 ? static_cast<unsigned>(options->copies) : 1;
    settings.sharpen = options->print_quality == IPP_QUALITY_HIGH;
    // Without orientation-requested the picture is turned to the paper's shape.
    const ipp_orient_t orientation =
        papplJobGetAttribute(job, "orientation-requested") ? options->orientation_requested : IPP_ORIENT_NONE;
    FittingTarget target(media->width, media->height, scalingFor(options->print_scaling),
                         turnFor(orientation, *media));
    papplJobDeletePrintOptions(options);

    const char *file = papplJobGetFilename(job);
    if (!file)  // the job was cancelled and its document removed
        return papplJobIsCanceled(job) ? true : fail(job, PAPPL_JREASON_JOB_DATA_INSUFFICIENT, "The job has no document.");
    if (!read(file, target, error))
        return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
    if (papplJobIsCanceled(job))
        return true;
    const RgbImage page = target.page();
    papplLogJob(job, PAPPL_LOGLEVEL_INFO,
                "Picture of %u x %u pixels on %s paper (%u x %u), %u quarter turn(s)%s.", target.plan().sourceWidth,
                target.plan().sourceHeight, media->shortName, page.width, page.height, target.plan().quarterTurns,
                target.plan().mirror ? ", mirrored" : "");
    if (!printJobPage(job, *media, page, settings))
        return papplJobIsCanceled(job);
    papplJobSetImpressionsCompleted(job, 1);
    setPrintedMessage(job, 1);
    return true;
}

bool jpegFilter(pappl_job_t *job, pappl_device_t *, void *) { return printPicture(job, readJpeg); }
bool pngFilter(pappl_job_t *job, pappl_device_t *, void *) { return printPicture(job, readPng); }

bool printable(const char *format)
{
    static const char *const kFormats[] = {"image/jpeg", "image/png", "image/pwg-raster", "image/urf"};
    for (const char *f : kFormats)
        if (format && std::strcmp(format, f) == 0)
            return true;
    return false;
}

// PAPPL 1.3 takes a document whose format is not in document-format-supported
// (it looks for that list among the wrong attributes) and then aborts the
// job without saying why. The reason is added once the job has ended; the
// event arrives with PAPPL's locks held, so a thread of its own does it.
void onEvent(pappl_system_t *system, pappl_printer_t *printer, pappl_job_t *job, pappl_event_t event, void *)
{
    if (!(event & PAPPL_EVENT_JOB_COMPLETED) || !printer || !job || printable(papplJobGetFormat(job)))
        return;
    const char *format = papplJobGetFormat(job);
    const std::string type = format ? format : "unknown";
    const int printerId = papplPrinterGetID(printer), jobId = papplJobGetID(job);
    std::thread([system, printerId, jobId, type] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pappl_printer_t *p = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
        pappl_job_t *j = p ? papplPrinterFindJob(p, jobId) : nullptr;
        if (!j || papplJobGetState(j) != IPP_JSTATE_ABORTED)
            return;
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
}

bool refuseRawFile(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *)
{
    return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                std::string("Documents of type ") + papplJobGetFormat(job) + " cannot be printed.");
}

}  // namespace zylapp
