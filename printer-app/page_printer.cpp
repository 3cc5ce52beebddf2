/*
 * Connects the SDK's printer reports and page printing to PAPPL's printer and job state.
 * applyReport turns a report into state reasons, a ribbon supply level and the ready media, which
 * it writes through setLoadedMedia so the media-form guard lets it pass. For a job, jobMedia picks
 * a table row, pageSettings and pageRequest build the paper entry and profiles, and printJobPage
 * resends the page until the printer takes it, fails it or the job is cancelled. shareDirectory
 * finds the ICC profiles that every request names.
 */
#include "page_printer.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "device_scheme.h"
#include "media_form.h"
#include "status_map.h"

namespace zylapp {

namespace {

// The ribbon of a roll holds about this many prints; levels are shown against it.
constexpr uint32_t kNominalPrints = 700;
// How long the printer may take for one copy before a page counts as taken anyway.
constexpr int kSecondsPerCopy = 120;

// Sets exactly the given device reasons and removes the other device reasons. The message and log
// line are written only when the text changes, so retries about once a second do not repeat the
// log line.
void setWaiting(pappl_job_t *job, pappl_printer_t *printer, pappl_preason_t reasons, const std::string &text,
                std::string &shown)
{
    papplPrinterSetReasons(printer, reasons, kDeviceReasons & ~reasons);
    papplJobSetReasons(job, PAPPL_JREASON_PRINTER_STOPPED, PAPPL_JREASON_NONE);
    if (text != shown) {
        papplJobSetMessage(job, "%s", text.c_str());
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Waiting for the printer: %s", text.c_str());
        shown = text;
    }
}

}  // namespace

void setPrintedMessage(pappl_job_t *job, unsigned pages)
{
    if (pages == 1)
        papplJobSetMessage(job, "Printed.");
    else
        papplJobSetMessage(job, "Printed %u pages.", pages);
}

std::string printerLabel(pappl_printer_t *printer)
{
    // An empty label when the device URI yields none.
    return labelFromDeviceUri(papplPrinterGetDeviceURI(printer)).value_or("");
}

std::string shareDirectory()
{
    // The environment variable wins when it is set and non-empty.
    if (const char *dir = std::getenv("ZYL_PRINTER_APP_SHARE"); dir && *dir) return dir;
    char exe[PATH_MAX];
    // readlink does not terminate the string. Reading at most sizeof exe - 1 bytes leaves room for
    // the terminator added below.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    std::string programDir(exe);
    // Dropping the last path component leaves the program's directory.
    programDir.erase(programDir.rfind('/'));
    // The configured relative place is tried before the build-tree layout. A directory counts only
    // when both profiles are readable there.
    for (const char *relative : {ZYLAPP_SHARE_FROM_BIN, "../share/zyl-printer-app"}) {
        const std::string dir = programDir + "/" + relative;
        if (access((dir + "/" + kPrinterProfile).c_str(), R_OK) == 0 &&
            access((dir + "/" + kInputProfile).c_str(), R_OK) == 0)
            return dir;
    }
    return "";
}

const MediaKind *loadedMedia(const PrinterReport &report)
{
    for (const PaperEntry &p : report.papers)
        if (const MediaKind *m = findMediaByEntry(p.mediaCode(), p.width(), p.height(), p.cutMode()); m && !m->paired())
            return m;
    return nullptr;
}

const MediaKind *jobMedia(pappl_job_t *job, const pappl_pr_options_t *options, std::string &error)
{
    // Either attribute counts as a request for media.
    const bool asked = papplJobGetAttribute(job, "media") || papplJobGetAttribute(job, "media-col");
    if (!asked) {
        pappl_printer_t *printer = papplJobGetPrinter(job);
        // Waits up to 5 seconds for a report. Without a single-picture loaded row, the print
        // options decide.
        if (const MediaKind *m = loadedMedia(Sdk::report(printerLabel(printer), std::chrono::seconds(5)))) return m;
    }
    if (const MediaKind *m = findMediaByName(options->media.size_name, options->media.type)) return m;
    // A size given by dimensions only gets a made-up name (custom_2x6in_2x6in).
    if (const MediaKind *m =
            findMediaByDimensions(options->media.size_width, options->media.size_length, options->media.type))
        return m;
    // Shows size_name as given, so a size given only by dimensions appears under its made-up name.
    error = std::string("This printer has no paper \"") + options->media.size_name + "\".";
    return nullptr;
}

void applyReport(pappl_printer_t *printer, const PrinterReport &report)
{
    // A busy report changes nothing, and the previous state stays.
    if (report.busy) return;
    // A printer missing from the report is only offline.
    pappl_preason_t reasons =
        report.listed ? reasonsForStatus(report.statusCode) : pappl_preason_t{PAPPL_PREASON_OFFLINE};
    if (report.hasRemaining) {
        // The scale is at least 700 prints. Examples: 35 left gives 35 * 100 / 700 = 5 %, which is
        // low; 1000 left makes the scale 1000 and gives 100 %.
        const uint32_t full = std::max(report.remaining, kNominalPrints);
        pappl_supply_t supply{};
        supply.color = PAPPL_SUPPLY_COLOR_MULTIPLE;
        snprintf(supply.description, sizeof supply.description, "Ink ribbon and paper (%u prints left)",
                 report.remaining);
        supply.is_consumed = true;
        supply.level = static_cast<int>(report.remaining * 100 / full);
        supply.type = PAPPL_SUPPLY_TYPE_INK_RIBBON;
        papplPrinterSetSupplies(printer, 1, &supply);
        if (report.remaining == 0)
            reasons |= PAPPL_PREASON_MARKER_SUPPLY_EMPTY;
        else if (supply.level <= 5)
            reasons |= PAPPL_PREASON_MARKER_SUPPLY_LOW;
    }
    // media-needed belongs to the job that waits for the media (printJobPage).
    papplPrinterSetReasons(printer, reasons, kDeviceReasons & ~reasons & ~PAPPL_PREASON_MEDIA_NEEDED);

    // media-ready: the loaded media, only written when it changed.
    const MediaKind *loaded = report.listed ? loadedMedia(report) : nullptr;
    // Only a listed printer updates the remembered media. With no single-picture entry the name is
    // empty, so the form guard refuses every change.
    if (report.listed) rememberLoadedMedia(printer, loaded ? loaded->pwgName : "");
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    // An empty first size name means no ready media is set.
    const bool hadReady = data.media_ready[0].size_name[0] != '\0';
    // Written only on a change, and through setLoadedMedia so that the form guard does not refuse
    // it.
    if (loaded && (!hadReady || std::strcmp(data.media_ready[0].size_name, loaded->pwgName) != 0)) {
        pappl_media_col_t ready{};
        papplCopyString(ready.size_name, loaded->pwgName, sizeof ready.size_name);
        ready.size_width = loaded->sizeWidth;
        ready.size_length = loaded->sizeLength;
        papplCopyString(ready.source, "main", sizeof ready.source);
        papplCopyString(ready.type, kPhotoType, sizeof ready.type);
        setLoadedMedia(printer, 1, &ready);
    } else if (!loaded && report.listed && hadReady) {
        pappl_media_col_t none{};
        papplCopyString(none.source, "main", sizeof none.source);
        setLoadedMedia(printer, 1, &none);
    }
}

PageSettings pageSettings(const pappl_pr_options_t &options)
{
    PageSettings settings;
    // Zero or negative copies count as one. Sharpening is used only for high print quality.
    settings.copies = options.copies > 0 ? static_cast<unsigned>(options.copies) : 1;
    settings.sharpen = options.print_quality == IPP_QUALITY_HIGH;
    settings.monochrome = options.print_color_mode == PAPPL_COLOR_MODE_MONOCHROME;
    return settings;
}

PageRequest pageRequest(const MediaKind &media, const RgbImage &page, const PageSettings &settings,
                        const std::string &share)
{
    PageRequest request;
    // Byte 0 is the media code, bytes 1-2 the width low byte first, bytes 3-4 the entry height,
    // and byte 6 the cut mode. Byte 5 keeps the PaperEntry default. Example: width 1844 = 7 * 256
    // + 52, so byte 1 is 52 and byte 2 is 7.
    request.paper.bytes[0] = media.mediaCode;
    request.paper.bytes[1] = media.width & 0xFF;
    request.paper.bytes[2] = media.width >> 8;
    request.paper.bytes[3] = media.entryHeight & 0xFF;
    request.paper.bytes[4] = media.entryHeight >> 8;
    request.paper.bytes[6] = media.cutMode;
    // The two-image row needs 2 * 1240 = 2480 lines.
    request.lines = media.sheetLines();
    // The request points into page, so page must outlive it.
    request.rgb = page.rgb.data();
    request.copies = settings.copies;
    request.sharpen = settings.sharpen;
    request.inputProfile = share + "/" + kInputProfile;
    request.outputProfile = share + "/" + kPrinterProfile;
    return request;
}

bool printJobPage(pappl_job_t *job, const MediaKind &media, RgbImage &page, const PageSettings &settings)
{
    // The page is made grey before any check, in the caller's image.
    if (settings.monochrome) makeGrey(page);
    pappl_printer_t *printer = papplJobGetPrinter(job);
    const std::string label = printerLabel(printer);
    const std::string share = shareDirectory();
    if (share.empty()) {
        const std::string text = std::string("The colour profiles (") + kInputProfile + ", " + kPrinterProfile +
                                 ") of this installation are missing.";
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", text.c_str());
        papplJobSetMessage(job, "%s", text.c_str());
        papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
        return false;
    }
    const PageRequest request = pageRequest(media, page, settings, share);
    // Example: the two-image row needs a page of 1844 x 2480 pixels.
    if (page.width != media.width || page.height != media.sheetLines()) {
        papplJobSetMessage(job, "Internal error: the page does not have the paper's size.");
        return false;
    }

    // shown holds the last waiting text. waited records whether any waiting reasons were set.
    std::string shown;
    bool waited = false;
    while (!papplJobIsCanceled(job)) {
        uint16_t code = 0;
        std::string message;
        const PageOutcome outcome =
            Sdk::printPage(label, request, code, message, std::chrono::seconds(kSecondsPerCopy * settings.copies));
        if (outcome == PageOutcome::Printed) {
            if (waited) {
                // The waiting reasons are cleared only when this loop set them.
                papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, kDeviceReasons);
                papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
                papplJobSetMessage(job, "Printing.");
                papplLogJob(job, PAPPL_LOGLEVEL_INFO, "The printer took the page after waiting.");
            }
            if (!message.empty()) papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", message.c_str());
            return true;
        }
        if (outcome == PageOutcome::Failed) {
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
            papplJobSetMessage(job, "%s", message.c_str());
            papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_PRINTER_STOPPED);
            return false;
        }
        // Missing paper names the needed media, for example "Load 5x7 media to continue.". Other
        // refusals map the printer's status code.
        if (outcome == PageOutcome::PaperMissing)
            setWaiting(job, printer, PAPPL_PREASON_MEDIA_NEEDED,
                       std::string("Load ") + media.shortName + " media to continue.", shown);
        else
            setWaiting(job, printer, reasonsForStatus(code), waitingText(code), shown);
        waited = true;
        // About one second between tries, in 250 ms steps, so a cancellation is noticed within a
        // quarter second.
        for (int i = 0; i < 4 && !papplJobIsCanceled(job); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // Cancelled: printer-stopped is cleared, and media-needed is removed only when it may have
    // been set. Other device reasons wait for the next report.
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_PRINTER_STOPPED);
    if (waited) papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_MEDIA_NEEDED);
    return false;
}

}  // namespace zylapp
