#include "device_hold.h"

#include <dlfcn.h>

#include <mutex>
#include <set>

namespace zylapp {

namespace {

std::mutex gate;
std::set<int> devicePaused;    // printer ids this file paused (under gate)
std::set<int> operatorPaused;  // printer ids an operator paused (under gate)
thread_local bool ownCall = false;

using PrinterCall = void (*)(pappl_printer_t *);

PrinterCall next(const char *name)
{
    return reinterpret_cast<PrinterCall>(dlsym(RTLD_NEXT, name));
}

void callAsDevice(const char *name, pappl_printer_t *printer)
{
    ownCall = true;
    if (PrinterCall call = next(name)) call(printer);
    ownCall = false;
}

}  // namespace

void followDevice(pappl_printer_t *printer)
{
    const bool stopped = (papplPrinterGetReasons(printer) & kStopReasons) != 0;
    const ipp_pstate_t state = papplPrinterGetState(printer);
    const int id = papplPrinterGetID(printer);
    std::unique_lock<std::mutex> lock(gate);
    const bool ours = devicePaused.count(id) != 0;
    if (stopped && !ours && state == IPP_PSTATE_IDLE && !operatorPaused.count(id)) {
        devicePaused.insert(id);
        lock.unlock();
        papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Stopped while the printer reports a condition.");
        callAsDevice("papplPrinterPause", printer);
    } else if (!stopped && ours) {
        devicePaused.erase(id);
        const bool resume = state == IPP_PSTATE_STOPPED && !operatorPaused.count(id);
        lock.unlock();
        if (resume) {
            papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "The printer recovered: resumed.");
            callAsDevice("papplPrinterResume", printer);
        }
    }
}

StopCause stopCause(pappl_printer_t *printer)
{
    const int id = papplPrinterGetID(printer);
    std::lock_guard<std::mutex> lock(gate);
    if (operatorPaused.count(id)) return StopCause::Operator;
    if (devicePaused.count(id)) return StopCause::Device;
    return StopCause::None;
}

}  // namespace zylapp

// PAPPL's own pause and resume, wrapped: a call that does not come from
// followDevice is an operator's (the program's definitions come first, as
// for papplSystemDelete in main.cpp).
extern "C" void papplPrinterPause(pappl_printer_t *printer)
{
    if (!zylapp::ownCall && printer) {
        std::lock_guard<std::mutex> lock(zylapp::gate);
        zylapp::operatorPaused.insert(papplPrinterGetID(printer));
    }
    static const zylapp::PrinterCall call = zylapp::next("papplPrinterPause");
    if (call) call(printer);
}

extern "C" void papplPrinterResume(pappl_printer_t *printer)
{
    if (!zylapp::ownCall && printer) {
        std::lock_guard<std::mutex> lock(zylapp::gate);
        const int id = papplPrinterGetID(printer);
        zylapp::operatorPaused.erase(id);
        // Resumed by hand during a device condition: the next look pauses again.
        zylapp::devicePaused.erase(id);
    }
    static const zylapp::PrinterCall call = zylapp::next("papplPrinterResume");
    if (call) call(printer);
}
