// zyl-printer-app: an IPP Everywhere printer application for the ZYL-R7310.
//
//   zyl-printer-app server [-o server-port=N] [-o listen-hostname=H] ...
//   zyl-printer-app add -d NAME -v zyl://r7310/... -m zyl_r7310
//   zyl-printer-app printers | submit FILE | status | shutdown | devices ...
//
// The sub-commands are PAPPL's (papplMainloop). The server listens on
// localhost (listen-hostname) and the port given with server-port (PAPPL's
// default when none), registers with DNS-SD when avahi is there, and adds
// every printer the SDK lists, at start and when one is attached later.
// Who may do what: access_control.h (-o admin-group=NAME, -o
// auth-service=NAME); the control socket of the sub-commands:
// control_socket.h.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pappl/pappl.h>

#include "access_control.h"
#include "control_socket.h"
#include "device_scheme.h"
#include "driver.h"
#include "job_filters.h"
#include "page_printer.h"
#include "printer_watch.h"
#include "sdk_printer.h"
#include "status_page.h"

namespace {

using namespace zylapp;

constexpr const char *kAppName = "zyl-printer-app";
constexpr int kRescanSeconds = 15;

pappl_pr_driver_t drivers[] = {
    {kDriverName, "ZYL ZYL-R7310", "MFG:ZYL;MDL:ZYL-R7310;", nullptr},
};

std::string stateFile;

// PAPPL answers printer-id 0 for a printer created without an explicit
// number, though it numbers it: before the server runs, the next number is
// taken here; once it runs (PAPPL no longer lets the next number be set), the
// printer is made again with the number PAPPL gave it.
pappl_printer_t *createPrinter(pappl_system_t *system, const std::string &name, const std::string &id,
                               const std::string &uri, bool running)
{
    int number = 0;
    if (!running) {
        number = papplSystemGetNextPrinterID(system);
        papplSystemSetNextPrinterID(system, number + 1);
    }
    pappl_printer_t *printer = papplPrinterCreate(system, number, name.c_str(), kDriverName, id.c_str(), uri.c_str());
    if (printer && running) {
        number = papplPrinterGetID(printer);
        papplPrinterDelete(printer);
        printer = papplPrinterCreate(system, number, name.c_str(), kDriverName, id.c_str(), uri.c_str());
    }
    if (printer) addStatusPage(system, printer, true);
    return printer;
}

void addAttachedPrinters(pappl_system_t *system, bool running)
{
    for (const std::string &label : Sdk::probeLabels()) {
        const std::string uri = deviceUriForLabel(label);
        if (uri.empty() || papplSystemFindPrinter(system, nullptr, 0, uri.c_str())) continue;
        const std::string name = printerNameForLabel(label);
        const std::string id = deviceIdForLabel(label);
        if (pappl_printer_t *printer = createPrinter(system, name, id, uri, running))
            papplLog(system, PAPPL_LOGLEVEL_INFO, "Added printer \"%s\" (printer-id %d) for %s.", name.c_str(),
                     papplPrinterGetID(printer), uri.c_str());
        else
            papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to add a printer for %s.", uri.c_str());
    }
}

// Timers run while PAPPL holds the system lock, which creating a printer
// takes too: the look for new printers runs on a thread of its own, one at
// a time. The system is deleted only once no look runs (see
// papplSystemDelete below): a look that began before the shutdown would
// otherwise use the deleted system.
std::atomic<bool> rescanning{false};
std::mutex rescanGate;
bool rescansStopped = false;  // under rescanGate

bool rescanTimer(pappl_system_t *system, void *)
{
    bool expected = false;
    if (papplSystemIsShutdown(system) || !rescanning.compare_exchange_strong(expected, true)) return true;
    std::thread([system] {
        {
            std::lock_guard<std::mutex> lock(rescanGate);
            if (!rescansStopped && !papplSystemIsShutdown(system)) addAttachedPrinters(system, true);
        }
        rescanning = false;
    }).detach();
    return true;
}

pappl_loglevel_t logLevel(const char *value)
{
    if (!value) return PAPPL_LOGLEVEL_WARN;
    const std::string v = value;
    if (v == "fatal") return PAPPL_LOGLEVEL_FATAL;
    if (v == "error") return PAPPL_LOGLEVEL_ERROR;
    if (v == "info") return PAPPL_LOGLEVEL_INFO;
    if (v == "debug") return PAPPL_LOGLEVEL_DEBUG;
    return PAPPL_LOGLEVEL_WARN;
}

// Whether every name the server listens on is this host's loopback.
bool loopbackOnly(const char *listen)
{
    if (!listen) return true;
    std::string names = listen;
    for (size_t start = 0; start <= names.size();) {
        const size_t end = std::min(names.find(',', start), names.size());
        const std::string name = names.substr(start, end - start);
        if (name != "localhost" && name != "127.0.0.1" && name != "::1" && name != "[::1]") return false;
        start = end + 1;
    }
    return true;
}

// The per-user directory for state and spool: $XDG_CONFIG_HOME, ~/.config, /tmp.
std::string configDirectory()
{
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
    if (const char *home = std::getenv("HOME"); home && *home) {
        const std::string dir = std::string(home) + "/.config";
        if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return dir;
    }
    return papplGetTempDir();
}

pappl_system_t *systemCallback(int numOptions, cups_option_t *options, void *)
{
    int port = 0;
    if (const char *value = cupsGetOption("server-port", numOptions, options)) {
        char *end = nullptr;
        const long p = std::strtol(value, &end, 10);
        if (!end || *end || p < 0 || p > 65535) {
            std::fprintf(stderr, "%s: bad server-port \"%s\"\n", kAppName, value);
            return nullptr;
        }
        port = static_cast<int>(p);
    }
    const std::string config = configDirectory();
    std::string spool = config + "/" + kAppName + ".d";
    if (const char *dir = cupsGetOption("spool-directory", numOptions, options)) spool = dir;
    stateFile = config + "/" + kAppName + ".state";
    if (const char *file = cupsGetOption("state-file", numOptions, options)) stateFile = file;
    const char *listen = cupsGetOption("listen-hostname", numOptions, options);
    AccessSettings access;
    if (const char *group = cupsGetOption("admin-group", numOptions, options)) access.adminGroup = group;
    if (const char *service = cupsGetOption("auth-service", numOptions, options)) access.authService = service;
    access.spoolDirectory = spool;

    // Clients on other hosts reach the server over TLS only (access_control.h).
    pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
    if (loopbackOnly(listen)) soptions |= PAPPL_SOPTIONS_NO_TLS;
    pappl_system_t *system = papplSystemCreate(
        soptions, kAppName, port, "_print,_universal", spool.c_str(), cupsGetOption("log-file", numOptions, options),
        logLevel(cupsGetOption("log-level", numOptions, options)), nullptr, false);
    if (!system) return nullptr;
    installAccessControl(system, access);
    if (!papplSystemAddListeners(system, listen ? listen : "localhost")) {
        papplSystemDelete(system);
        return nullptr;
    }
    papplSystemSetFooterHTML(system, "ZYL-R7310 printer application");
    papplSystemSetPrinterDrivers(system, static_cast<int>(sizeof drivers / sizeof drivers[0]), drivers, autoAddCallback,
                                 nullptr, driverCallback, nullptr);
    registerJobFilters(system);

    // The SDK stays open on this (the server's main) thread while it runs.
    uint16_t code = 0;
    if (!Sdk::keepOpen(code))
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "The printer library did not open (code %u); printers are "
                 "looked for again later.",
                 code);

    if (const std::string share = shareDirectory(); share.empty())
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "The colour profiles (%s, %s) were not found beside the program; "
                 "jobs cannot print (ZYL_PRINTER_APP_SHARE names their directory).",
                 kInputProfile, kPrinterProfile);
    else
        papplLog(system, PAPPL_LOGLEVEL_INFO, "Colour profiles from %s.", share.c_str());

    // State first (the saved printers), then every attached printer not yet added.
    papplSystemLoadState(system, stateFile.c_str());
    installAccessControl(system, access);  // over an admin group the state may name
    papplSystemSetSaveCallback(system, reinterpret_cast<pappl_save_cb_t>(papplSystemSaveState),
                               const_cast<char *>(stateFile.c_str()));
    addAttachedPrinters(system, false);
    papplSystemAddTimerCallback(system, time(nullptr) + kRescanSeconds, kRescanSeconds, rescanTimer, nullptr);
    startPrinterWatch(system);
    return system;
}

}  // namespace

// papplMainloop deletes the system it ran; the program's own definition
// comes first (as for ippAddStrings, held_job_reasons.cpp): it waits for a
// look for new printers that is under way and lets no other begin, stops
// the printers' watch, then deletes the system with PAPPL's function.
extern "C" void papplSystemDelete(pappl_system_t *system)
{
    {
        std::lock_guard<std::mutex> lock(rescanGate);
        rescansStopped = true;
    }
    stopPrinterWatch();
    using Delete = void (*)(pappl_system_t *);
    static const Delete next = reinterpret_cast<Delete>(dlsym(RTLD_NEXT, "papplSystemDelete"));
    if (next) next(system);
}

int main(int argc, char *argv[])
{
    // PAPPL names the control socket after the program's file name.
    const char *slash = std::strrchr(argv[0], '/');
    const char *baseName = slash ? slash + 1 : argv[0];
    ControlSocket control;
    std::string error;
    const bool optionsOnly = argc > 1 && argv[1][0] == '-';  // --help, --version
    if (!prepareControlSocket(baseName, control, error) && !optionsOnly) {
        std::fprintf(stderr, "%s: %s\n", baseName, error.c_str());
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "server") == 0 && !controlSocketFree(control, error)) {
        std::fprintf(stderr, "%s: %s\n", baseName, error.c_str());
        return 1;
    }
    registerDeviceScheme();
    const int status =
        papplMainloop(argc, argv, ZYLAPP_VERSION, nullptr, static_cast<int>(sizeof drivers / sizeof drivers[0]),
                      drivers, autoAddCallback, driverCallback, nullptr, nullptr, systemCallback, nullptr, nullptr);
    return status;
}
