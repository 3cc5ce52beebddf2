/*
 * Serves a status page for each printer, built from PAPPL's printer state and the last SDK facts
 * stored under the printer's name. addStatusPage registers the page resource once per name and
 * adds a navigation link. rememberReport and showIdentifyNotice store facts, and servePage copies
 * them under gate and renders them, asking the SDK again for the printer's details on each view.
 * gate guards all three shared containers, and linkGate serialises link changes.
 */
#include "status_page.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "device_hold.h"
#include "page_printer.h"
#include "status_map.h"

namespace zylapp {

namespace {

// Passed to the page header as its automatic refresh interval, in seconds.
constexpr int kRefreshSeconds = 5;
// How long an identify notice stays on the page after showIdentifyNotice.
constexpr auto kNoticeTime = std::chrono::minutes(1);

struct Facts {
    PrinterReport report;
    bool hasReport = false;
    PrinterDetails details;
    std::string notice;
    std::chrono::steady_clock::time_point noticeUntil;
};

std::mutex gate;
std::map<std::string, Facts> facts;  // by printer name (under gate)
std::set<std::string> pages;         // printer names with a page; the page's data points here
std::set<pappl_printer_t *> linked;  // printers given the link (under gate)
std::mutex linkGate;                 // one link change at a time
constexpr const char *kLinkLabel = "Printer status";

void escape(pappl_client_t *client, const std::string &text)
{
    papplClientHTMLEscape(client, text.c_str(), text.size());
}

// Bold state word and the reasons in sentences.
void stateInWords(pappl_client_t *client, pappl_printer_t *printer)
{
    const ipp_pstate_t state = papplPrinterGetState(printer);
    const pappl_preason_t reasons = papplPrinterGetReasons(printer);
    std::string word, cls;
    switch (state) {
    case IPP_PSTATE_IDLE:
        word = "Idle", cls = "idle";
        break;
    case IPP_PSTATE_PROCESSING:
        // A stop reason during processing shows that the job is waiting on the printer's state.
        word = (reasons & kStopReasons) ? "Printing, waiting for the printer" : "Printing";
        cls = "processing";
        break;
    default:
        // Every state other than idle and processing is treated as stopped, and stopCause tells an
        // operator's pause apart from other stops.
        word = stopCause(printer) == StopCause::Operator ? "Paused by an operator" : "Stopped";
        cls = "stopped";
        break;
    }
    std::string text = reasonsText(reasons);
    // With no reason set, idle and stopped get a fixed sentence, and processing shows the state
    // word alone.
    if (text.empty())
        text = state == IPP_PSTATE_IDLE         ? "Ready to print."
               : state == IPP_PSTATE_PROCESSING ? ""
                                                : "Resume the printer to print.";
    papplClientHTMLPrintf(client, "<p id=\"zyl-state\" class=\"zyl-state zyl-%s\"><strong>", cls.c_str());
    escape(client, word);
    papplClientHTMLPuts(client, "</strong>");
    if (!text.empty()) {
        papplClientHTMLPuts(client, ": ");
        escape(client, text);
    }
    papplClientHTMLPuts(client, "</p>\n");
}

void row(pappl_client_t *client, const char *id, const char *label, const std::string &value)
{
    papplClientHTMLPrintf(client, "<tr><th>%s:</th><td id=\"%s\">", label, id);
    escape(client, value);
    papplClientHTMLPuts(client, "</td></tr>\n");
}

void suppliesRow(pappl_client_t *client, pappl_printer_t *printer, const Facts &f)
{
    papplClientHTMLPuts(client, "<tr><th>Prints left:</th><td id=\"zyl-prints-left\">");
    // Without a report that carries the remaining count, the row reads unknown and no bar is
    // drawn.
    if (!f.hasReport || !f.report.hasRemaining) {
        papplClientHTMLPuts(client, "unknown</td></tr>\n");
        return;
    }
    pappl_supply_t supply{};
    // The level comes from the printer's first supply, or 0 when PAPPL reports none. For example,
    // 15 selects the middle colour and 5 or less selects the red one.
    const int level = papplPrinterGetSupplies(printer, 1, &supply) == 1 ? supply.level : 0;
    const char *colour = level <= 5 ? "#c0392b" : level <= 20 ? "#d68910" : "#1e8449";
    papplClientHTMLPrintf(
        client,
        "<span style=\"display:inline-block;vertical-align:middle;width:200px;height:16px;"
        "border:1px solid #333;background:#fff\"><span style=\"display:block;height:100%%;"
        "width:%d%%;background:%s\"></span></span> <strong>%u</strong> prints left (%d%%)</td></tr>\n",
        level, colour, f.report.remaining, level);
}

std::string firmwareText(const PrinterDetails &d)
{
    std::string out;
    for (const FirmwareProgram &p : d.firmware) {
        char version[16];
        // Each version byte prints as two hex digits. For example, major 1 and minor 10 give
        // 01.0A.
        snprintf(version, sizeof version, "%02X.%02X", p.major & 0xFF, p.minor & 0xFF);
        // Programs are joined by commas, each followed by its date in parentheses when the date is
        // known.
        out += (out.empty() ? "" : ", ") + p.name + " " + version + (p.date.empty() ? "" : " (" + p.date + ")");
    }
    return out.empty() ? "unknown" : out;
}

bool servePage(pappl_client_t *client, void *data)
{
    // data is the name string that addStatusPage stored in pages when it registered this resource.
    const std::string &name = *static_cast<const std::string *>(data);
    pappl_system_t *system = papplClientGetSystem(client);
    // Found by name: the page outlives a deleted printer.
    struct Find {
        const std::string *name;
        pappl_printer_t *found;
    } find{&name, nullptr};
    // The lambda captures nothing, so it converts to PAPPL's plain function-pointer callback. The
    // name and the result travel through Find.
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t *p, void *d) {
            Find *f = static_cast<Find *>(d);
            if (*f->name == papplPrinterGetName(p)) f->found = p;
        },
        &find);
    pappl_printer_t *printer = find.found;
    // A printer deleted after its page was registered gets 404.
    if (!printer) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);

    // Who the printer is: asked again on each view, the last answer when busy.
    const PrinterDetails details = Sdk::details(printerLabel(printer), std::chrono::milliseconds(500));
    Facts f;
    {
        std::lock_guard<std::mutex> lock(gate);
        Facts &stored = facts[name];
        if (details.read) stored.details = details;
        // Copied out so that the page is rendered without holding gate.
        f = stored;
    }
    papplClientHTMLPrinterHeader(client, printer, "Printer status", kRefreshSeconds, nullptr, nullptr);
    papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n");
    if (!f.notice.empty() && std::chrono::steady_clock::now() < f.noticeUntil) {
        papplClientHTMLPuts(client, "<div class=\"banner\" id=\"zyl-identify\">Identify: ");
        escape(client, f.notice);
        papplClientHTMLPuts(client, "</div>\n");
    }
    stateInWords(client, printer);
    papplClientHTMLPuts(client, "<table class=\"form\">\n");
    suppliesRow(client, printer, f);
    // No report gives unknown, and a report whose paper entries match no known media gives none.
    const MediaKind *loaded = f.hasReport ? loadedMedia(f.report) : nullptr;
    row(client, "zyl-media", "Loaded media",
        loaded        ? std::string(loaded->shortName) + " (" + loaded->pwgName + ")"
        : f.hasReport ? "none"
                      : "unknown");
    row(client, "zyl-serial", "Serial number", f.details.serial.empty() ? "unknown" : f.details.serial);
    row(client, "zyl-model", "Model", f.details.model.empty() ? "unknown" : f.details.model);
    row(client, "zyl-firmware", "Printer firmware", firmwareText(f.details));
    row(client, "zyl-version", "Application version", ZYLAPP_VERSION);
    row(client, "zyl-lifetime", "Lifetime prints",
        f.hasReport && f.report.hasRemaining ? std::to_string(f.report.lifetime) : "unknown");
    papplClientHTMLPuts(client, "</table>\n</div></div>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
}

}  // namespace

std::string statusPagePath(pappl_printer_t *printer)
{
    return std::string("/") + papplPrinterGetName(printer) + "/status";
}

void addStatusPage(pappl_system_t *system, pappl_printer_t *printer, bool newPrinter)
{
    const std::string name = papplPrinterGetName(printer);
    const std::string path = statusPagePath(printer);
    // Held for the whole call, so two calls for one printer cannot interleave their removal and
    // addition of the link.
    std::lock_guard<std::mutex> linkLock(linkGate);
    const std::string *stored = nullptr;
    bool link = newPrinter;
    {
        std::lock_guard<std::mutex> lock(gate);
        // Only the first call for a name registers the resource. Set insertions do not move
        // existing elements, so the stored pointer stays valid.
        auto [it, added] = pages.insert(name);
        if (added) stored = &*it;
        // The link is added when newPrinter is set, and otherwise only when the printer's pointer
        // is new to linked.
        link = link || linked.insert(printer).second;
    }
    if (stored)
        papplSystemAddResourceCallback(system, path.c_str(), "text/html", servePage, const_cast<std::string *>(stored));
    if (link) {
        // Once per printer: a link of that label is replaced.
        papplPrinterRemoveLink(printer, kLinkLabel);
        papplPrinterAddLink(printer, kLinkLabel, path.c_str(),
                            static_cast<pappl_loptions_t>(PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS));
    }
}

void rememberReport(pappl_printer_t *printer, const PrinterReport &report)
{
    // A busy report asked nothing of the printer, so it is dropped rather than allowed to
    // overwrite the stored facts.
    if (report.busy) return;
    std::lock_guard<std::mutex> lock(gate);
    Facts &f = facts[papplPrinterGetName(printer)];
    f.report = report;
    f.hasReport = true;
}

void showIdentifyNotice(pappl_printer_t *printer, const std::string &message)
{
    std::lock_guard<std::mutex> lock(gate);
    // Creates the entry if the printer has none yet. A later notice replaces an earlier one and
    // restarts its minute.
    Facts &f = facts[papplPrinterGetName(printer)];
    f.notice = message;
    f.noticeUntil = std::chrono::steady_clock::now() + kNoticeTime;
}

}  // namespace zylapp
