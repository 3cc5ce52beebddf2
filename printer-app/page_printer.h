#pragma once
// Printing one fitted page on a job's printer, and keeping the printer's IPP
// state in step with what the printer reports. A page the printer refuses
// because of its state (no paper, jam, cover open, no ribbon, not attached,
// busy) waits: the printer's state reasons and the job's message say why,
// and the page is sent again once the printer takes it, so nothing is
// printed twice and nothing is lost. Other failures end the job.

#include <string>

#include <pappl/pappl.h>

#include "image_fit.h"
#include "media_table.h"
#include "sdk_printer.h"

namespace zylapp {

struct PageSettings {
    unsigned copies = 1;
    bool sharpen = false;
    bool monochrome = false;  // print-color-mode=monochrome: the page is printed in grey
};

// The job's settings from its print options.
PageSettings pageSettings(const pappl_pr_options_t &options);

// What printJobPage hands to the SDK for a sheet of `media` (the page's
// bytes stay in `page`), with the shipped profiles of the share directory.
PageRequest pageRequest(const MediaKind &media, const RgbImage &page, const PageSettings &settings,
                        const std::string &share);

// False when the job was cancelled or the page cannot be printed (the job's
// reasons and message are set). A monochrome page is made grey here. The
// page is one sheet: media.width x media.sheetLines() pixels.
bool printJobPage(pappl_job_t *job, const MediaKind &media, RgbImage &page, const PageSettings &settings);

// The message of a job that printed: the number of pages the printer took.
void setPrintedMessage(pappl_job_t *job, unsigned pages);

// The printer's label, from its device URI.
std::string printerLabel(pappl_printer_t *printer);

// State reasons, supplies and ready media from a report.
void applyReport(pappl_printer_t *printer, const PrinterReport &report);

// The media of the first paper entry of the loaded media, or null.
const MediaKind *loadedMedia(const PrinterReport &report);

// The media a job prints on: the one it asks for, else the loaded one, else
// the printer's default. Null (with a message) for a media this printer has
// no paper entry for.
const MediaKind *jobMedia(pappl_job_t *job, const pappl_pr_options_t *options, std::string &error);

// Where the shipped ICC profiles are: $ZYL_PRINTER_APP_SHARE, else found
// from the program's own place: the installed data directory relative to the
// installed program directory (bin -> share/zyl-printer-app by default), or
// the build tree's share/zyl-printer-app beside its bin. Empty when none of
// them has the profiles.
std::string shareDirectory();

// The shipped profiles' file names.
constexpr const char *kInputProfile = "srgb.icc";
constexpr const char *kPrinterProfile = "zyl-r7310.icc";

}  // namespace zylapp
