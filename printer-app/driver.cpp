#include "driver.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "device_scheme.h"
#include "job_filters.h"
#include "media_table.h"
#include "page_printer.h"
#include "raster_header_cups.h"
#include "raster_page.h"
#include "sdk_printer.h"
#include "sheet_queue.h"
#include "status_page.h"

namespace zylapp {

namespace {

bool statusCallback(pappl_printer_t *printer)
{
    applyReport(printer, Sdk::report(printerLabel(printer), std::chrono::milliseconds(500)));
    return true;
}

void identify(pappl_printer_t *printer, pappl_identify_actions_t actions, const char *message)
{
    if (actions & PAPPL_IDENTIFY_ACTIONS_FLASH) {
        uint16_t code = 0;
        if (!Sdk::blink(printerLabel(printer), code))
            papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "The printer's light did not flash (code %u).", code);
    }
    if (actions & PAPPL_IDENTIFY_ACTIONS_DISPLAY)
        showIdentifyNotice(printer, message && *message ? message : "This printer was asked to identify itself.");
}

// The raster pages of one job: the page being collected and its paper.
struct RasterJob {
    const MediaKind *media = nullptr;
    std::unique_ptr<RasterPage> page;
    std::unique_ptr<SheetQueue> sheets;  // pairs the pages in the two-image and split modes
    unsigned pagesPrinted = 0;
    bool failed = false;
};

bool rasterStartJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *)
{
    papplJobSetData(job, new RasterJob);
    return true;
}

bool rasterFail(pappl_job_t *job, RasterJob *r, pappl_jreason_t reason, const std::string &message)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
    r->failed = true;
    r->page.reset();
    return false;
}

bool rasterStartPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned)
{
    RasterJob *r = static_cast<RasterJob *>(papplJobGetData(job));
    const auto &h = options->header;
    const RasterHeader header = rasterHeaderOf(h);
    std::string message;
    switch (checkRasterHeader(header, message)) {
    case RasterVerdict::Accepted:
        break;
    case RasterVerdict::FormatError:
        return rasterFail(job, r, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, message);
    case RasterVerdict::Unprintable:
        return rasterFail(job, r, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, message);
    }
    // The job's paper (the one it asks for, else the loaded one): a page of
    // that paper's size fills it; a page of any other size (CUPS renders on
    // its queue's default size) is fitted whole onto it, never dropped.
    r->media = jobMedia(job, options, message);
    if (!r->media) return rasterFail(job, r, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, message);
    Scaling scaling = Scaling::Fill;
    // A mode's page is of its picture size (4x6, 2x6), found by size and media-type.
    const bool sameSize = r->media->paired()
                              ? header.xdpi && header.ydpi &&
                                    findMediaByDimensions(static_cast<int>(header.width * 2540.0 / header.xdpi),
                                                          static_cast<int>(header.height * 2540.0 / header.ydpi),
                                                          r->media->mediaType) == r->media
                              : rasterPaper(header) == r->media;
    if (!sameSize) {
        scaling = Scaling::Fit;
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Raster page of %u x %u pixels at %u dpi fitted onto %s paper.",
                    header.width, header.height, header.xdpi, r->media->shortName);
    }
    r->page = std::make_unique<RasterPage>(header, r->media->width, r->media->height, scaling);
    return true;
}

bool rasterWriteLine(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned y, const unsigned char *line)
{
    RasterJob *r = static_cast<RasterJob *>(papplJobGetData(job));
    if (!r->failed && r->page) r->page->line(y, line);
    return true;
}

bool rasterEndPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned)
{
    RasterJob *r = static_cast<RasterJob *>(papplJobGetData(job));
    if (r->failed || !r->page) return false;
    // PAPPL hands over the page even when the client's data ended early.
    if (!r->page->complete())
        return rasterFail(job, r, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                          "The raster page ends after " + std::to_string(r->page->linesReceived()) + " of its " +
                              std::to_string(options->header.cupsHeight) + " lines.");
    RgbImage page = r->page->page();
    r->page.reset();
    if (!r->sheets) r->sheets = std::make_unique<SheetQueue>(job, *r->media, pageSettings(*options));
    if (!r->sheets->add(std::move(page))) {
        r->failed = true;
        return false;
    }
    ++r->pagesPrinted;
    return true;
}

bool rasterEndJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *)
{
    RasterJob *r = static_cast<RasterJob *>(papplJobGetData(job));
    bool ok = true;
    // The last half-filled sheet of the two-image and split modes.
    if (r && !r->failed && r->sheets && !papplJobIsCanceled(job)) ok = r->sheets->finish();
    if (r && ok && !r->failed && r->pagesPrinted > 0 && !papplJobIsCanceled(job))
        setPrintedMessage(job, r->pagesPrinted);
    delete r;
    papplJobSetData(job, nullptr);
    return ok;
}

}  // namespace

const char *autoAddCallback(const char *, const char *, const char *deviceId, void *)
{
    return deviceId && std::strstr(deviceId, "MDL:ZYL-R7310;") ? kDriverName : nullptr;
}

bool driverCallback(pappl_system_t *, const char *driverName, const char *deviceUri, const char *,
                    pappl_pr_driver_data_t *data, ipp_t **attrs, void *)
{
    if (std::strcmp(driverName, kDriverName) != 0) return false;

    papplCopyString(data->make_and_model, "ZYL ZYL-R7310", sizeof data->make_and_model);
    data->format = "application/octet-stream";  // pages go through the SDK, see job_filters
    data->printfile_cb = refuseRawFile;
    data->rstartjob_cb = rasterStartJob;
    data->rstartpage_cb = rasterStartPage;
    data->rwriteline_cb = rasterWriteLine;
    data->rendpage_cb = rasterEndPage;
    data->rendjob_cb = rasterEndJob;
    data->status_cb = statusCallback;
    // Identify-Printer: the printer flashes its light, and the operator's
    // page shows a notice for a minute.
    data->identify_cb = identify;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY | PAPPL_IDENTIFY_ACTIONS_FLASH;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_FLASH;

    // IPP Everywhere attributes PAPPL does not make: the colour matching is
    // perceptual (the application's profiles), one-sided sheets need no back
    // side transform, and Validate-Job answers no preferred attributes.
    if (attrs) {
        if (!*attrs) *attrs = ippNew();
        static const char *const intents[] = {"auto", "perceptual"};
        ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
        ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", 2, nullptr,
                      intents);
        ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
        ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    }

    data->ppm = 1;
    data->ppm_color = 1;
    data->kind = PAPPL_KIND_PHOTO;
    data->has_supplies = true;
    // Monochrome prints the page in grey (CUPS's "Grayscale" asks for it).
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_COLOR;
    data->content_default = PAPPL_CONTENT_PHOTO;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_FILL;
    // IPP requires one of the four orientations as the default; a job that
    // names none is turned to fit the paper (see job_filters).
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_RGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_SRGB_8;
    data->duplex = PAPPL_DUPLEX_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = kPrinterDpi;
    data->x_default = data->y_default = kPrinterDpi;

    // Borderless (the printer's image covers the whole paper, the default)
    // and with a white border of kBorderMargin on every side, which pictures
    // are fitted inside. The bordered sizes give a CUPS queue a default page
    // size that exists: CUPS names its default after the size alone, and
    // names borderless sizes "<size>.Borderless".
    data->borderless = true;
    data->left_right = kBorderMargin;
    data->bottom_top = kBorderMargin;
    data->num_media = 0;
    // Each size once: the two-image mode shares the 4x6 size and is chosen
    // by its media-type.
    for (const MediaKind &m : mediaKinds()) {
        bool listed = false;
        for (int i = 0; i < data->num_media; ++i) listed = listed || std::strcmp(data->media[i], m.pwgName) == 0;
        if (!listed) data->media[data->num_media++] = m.pwgName;
    }
    data->num_source = 1;
    data->source[0] = "main";
    data->num_type = 2;
    data->type[0] = kPhotoType;
    data->type[1] = kTwoImageType;

    // Defaults and ready media from the printer when it is attached.
    const MediaKind *def = &mediaKinds()[0];
    if (const std::optional<std::string> label = labelFromDeviceUri(deviceUri)) {
        if (const MediaKind *m = loadedMedia(Sdk::report(*label, std::chrono::seconds(5)))) def = m;
    }
    std::memset(&data->media_default, 0, sizeof data->media_default);
    papplCopyString(data->media_default.size_name, def->pwgName, sizeof data->media_default.size_name);
    data->media_default.size_width = def->sizeWidth;
    data->media_default.size_length = def->sizeLength;
    papplCopyString(data->media_default.source, "main", sizeof data->media_default.source);
    papplCopyString(data->media_default.type, kPhotoType, sizeof data->media_default.type);
    data->media_ready[0] = data->media_default;
    return true;
}

}  // namespace zylapp
