#include "driver.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "device_scheme.h"
#include "job_filters.h"
#include "media_table.h"
#include "page_printer.h"
#include "sdk_printer.h"

namespace zylapp {

namespace {

bool statusCallback(pappl_printer_t *printer)
{
    applyReport(printer, Sdk::report(printerLabel(printer), std::chrono::milliseconds(500)));
    return true;
}

// One raster page being collected.
struct RasterJob {
    const MediaKind *media = nullptr;
    RgbImage source;
    cups_cspace_t space = CUPS_CSPACE_SRGB;
    unsigned bytesPerPixel = 3;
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
    return false;
}

bool rasterStartPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned)
{
    RasterJob *r = static_cast<RasterJob *>(papplJobGetData(job));
    const auto &h = options->header;
    const bool rgb = h.cupsColorSpace == CUPS_CSPACE_SRGB || h.cupsColorSpace == CUPS_CSPACE_RGB ||
                     h.cupsColorSpace == CUPS_CSPACE_ADOBERGB;
    const bool gray = h.cupsColorSpace == CUPS_CSPACE_SW || h.cupsColorSpace == CUPS_CSPACE_W;
    if (h.cupsBitsPerColor != 8 || !(rgb || gray) || h.cupsBitsPerPixel != (rgb ? 24u : 8u))
        return rasterFail(job, r, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                          "Raster pages must be 8-bit sRGB, RGB or grey (this one has " +
                              std::to_string(h.cupsBitsPerPixel) + " bits per pixel in colour space " +
                              std::to_string(h.cupsColorSpace) + ").");
    const unsigned xdpi = h.HWResolution[0], ydpi = h.HWResolution[1];
    const MediaKind *media = (xdpi && ydpi) ? findMediaBySize(double(h.cupsWidth) / xdpi, double(h.cupsHeight) / ydpi)
                                            : nullptr;
    if (!media)
        return rasterFail(job, r, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                          "The raster page of " + std::to_string(h.cupsWidth) + " x " + std::to_string(h.cupsHeight) +
                              " pixels at " + std::to_string(xdpi) + " x " + std::to_string(ydpi) +
                              " dpi fits none of this printer's paper sizes.");
    r->media = media;
    r->space = h.cupsColorSpace;
    r->bytesPerPixel = rgb ? 3 : 1;
    r->source.width = h.cupsWidth;
    r->source.height = h.cupsHeight;
    r->source.rgb.assign(static_cast<size_t>(h.cupsWidth) * h.cupsHeight * 3, 255);
    return true;
}

bool rasterWriteLine(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *, unsigned y, const unsigned char *line)
{
    RasterJob *r = static_cast<RasterJob *>(papplJobGetData(job));
    if (r->failed || y >= r->source.height)
        return true;
    uint8_t *out = &r->source.rgb[static_cast<size_t>(y) * r->source.width * 3];
    if (r->bytesPerPixel == 3) {
        std::memcpy(out, line, static_cast<size_t>(r->source.width) * 3);
    } else {
        for (uint32_t x = 0; x < r->source.width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = line[x];
    }
    return true;
}

bool rasterEndPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *, unsigned)
{
    RasterJob *r = static_cast<RasterJob *>(papplJobGetData(job));
    if (r->failed)
        return false;
    // The raster already has the paper's shape: it is only turned to the
    // printer's orientation and scaled to its pixels.
    FitPlan plan = planFit(r->source.width, r->source.height, r->media->width, r->media->height, Scaling::Fill,
                           Turn::Auto);
    plan.reduce = 1;
    RgbImage page = renderPage(r->source, plan);
    r->source = RgbImage{};
    PageSettings settings;
    settings.copies = options->copies > 0 ? static_cast<unsigned>(options->copies) : 1;
    settings.sharpen = options->print_quality == IPP_QUALITY_HIGH;
    return printJobPage(job, *r->media, page, settings);
}

bool rasterEndJob(pappl_job_t *job, pappl_pr_options_t *, pappl_device_t *)
{
    delete static_cast<RasterJob *>(papplJobGetData(job));
    papplJobSetData(job, nullptr);
    return true;
}

}  // namespace

const char *autoAddCallback(const char *, const char *, const char *deviceId, void *)
{
    return deviceId && std::strstr(deviceId, "MDL:ZYL-R7310;") ? kDriverName : nullptr;
}

bool driverCallback(pappl_system_t *, const char *driverName, const char *deviceUri, const char *,
                    pappl_pr_driver_data_t *data, ipp_t **, void *)
{
    if (std::strcmp(driverName, kDriverName) != 0)
        return false;

    papplCopyString(data->make_and_model, "ZYL ZYL-R7310", sizeof data->make_and_model);
    data->format = "application/octet-stream";  // pages go through the SDK, see job_filters
    data->printfile_cb = refuseRawFile;
    data->rstartjob_cb = rasterStartJob;
    data->rstartpage_cb = rasterStartPage;
    data->rwriteline_cb = rasterWriteLine;
    data->rendpage_cb = rasterEndPage;
    data->rendjob_cb = rasterEndJob;
    data->status_cb = statusCallback;

    data->ppm = 1;
    data->ppm_color = 1;
    data->kind = PAPPL_KIND_PHOTO;
    data->has_supplies = true;
    data->color_supported = PAPPL_COLOR_MODE_COLOR;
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

    // Borderless: the printer's image covers the whole paper.
    data->borderless = false;
    data->left_right = 0;
    data->bottom_top = 0;
    data->num_media = 0;
    for (const MediaKind &m : mediaKinds())
        data->media[data->num_media++] = m.pwgName;
    data->num_source = 1;
    data->source[0] = "main";
    data->num_type = 1;
    data->type[0] = "photographic-glossy";

    // Defaults and ready media from the printer when it is attached.
    const MediaKind *def = &mediaKinds()[0];
    if (const std::optional<std::string> label = labelFromDeviceUri(deviceUri)) {
        if (const MediaKind *m = loadedMedia(Sdk::report(*label, std::chrono::seconds(5))))
            def = m;
    }
    std::memset(&data->media_default, 0, sizeof data->media_default);
    papplCopyString(data->media_default.size_name, def->pwgName, sizeof data->media_default.size_name);
    data->media_default.size_width = def->sizeWidth;
    data->media_default.size_length = def->sizeLength;
    papplCopyString(data->media_default.source, "main", sizeof data->media_default.source);
    papplCopyString(data->media_default.type, "photographic-glossy", sizeof data->media_default.type);
    data->media_ready[0] = data->media_default;
    return true;
}

}  // namespace zylapp
