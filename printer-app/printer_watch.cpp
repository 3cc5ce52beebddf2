#include "printer_watch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "device_hold.h"
#include "page_printer.h"
#include "status_page.h"

namespace zylapp {

namespace {

constexpr auto kInterval = std::chrono::seconds(1);

std::thread watcher;
std::mutex gate;
std::condition_variable wake;
bool stopping = false;  // under gate

void lookAt(pappl_system_t *system, pappl_printer_t *printer)
{
    const PrinterReport report = Sdk::report(printerLabel(printer), std::chrono::milliseconds(500));
    if (!report.busy) {
        applyReport(printer, report);
        rememberReport(printer, report);
    }
    followDevice(printer);
    addStatusPage(system, printer);
}

void run(pappl_system_t *system)
{
    std::unique_lock<std::mutex> lock(gate);
    while (!stopping) {
        lock.unlock();
        if (!papplSystemIsShutdown(system)) {
            std::vector<pappl_printer_t *> printers;
            papplSystemIteratePrinters(
                system,
                [](pappl_printer_t *p, void *d) { static_cast<std::vector<pappl_printer_t *> *>(d)->push_back(p); },
                &printers);
            for (pappl_printer_t *p : printers) lookAt(system, p);
        }
        lock.lock();
        wake.wait_for(lock, kInterval, [] { return stopping; });
    }
}

}  // namespace

void startPrinterWatch(pappl_system_t *system)
{
    std::lock_guard<std::mutex> lock(gate);
    stopping = false;
    if (!watcher.joinable()) watcher = std::thread(run, system);
}

void stopPrinterWatch()
{
    {
        std::lock_guard<std::mutex> lock(gate);
        stopping = true;
    }
    wake.notify_all();
    if (watcher.joinable()) watcher.join();
}

}  // namespace zylapp
