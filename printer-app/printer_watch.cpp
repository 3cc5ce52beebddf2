/*
 * Runs one background thread that, about once a second until stopped, refreshes every printer from
 * an SDK report. While PAPPL iterates, the thread only copies each printer's id and label; the
 * slower work comes afterwards, and each printer is looked up again by id. startPrinterWatch and
 * stopPrinterWatch share the stopping flag under gate, and the condition variable lets a stop cut
 * the pause short.
 */
#include "printer_watch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "device_hold.h"
#include "page_printer.h"
#include "status_page.h"

namespace zylapp {

namespace {

// This is the pause between rounds; the time a round takes comes on top.
constexpr auto kInterval = std::chrono::seconds(1);

std::thread watcher;
std::mutex gate;
std::condition_variable wake;
bool stopping = false;  // under gate

// The printer is found again by its number after the report: it may have
// been deleted meanwhile.
void lookAt(pappl_system_t *system, int id, const std::string &label)
{
    // Waits at most 500 ms for the SDK; a busy report is not applied, but the device state and
    // status page are still brought up to date.
    const PrinterReport report = Sdk::report(label, std::chrono::milliseconds(500));
    pappl_printer_t *printer = papplSystemFindPrinter(system, nullptr, id, nullptr);
    if (!printer) return;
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
        // The lock is released for the round so stopPrinterWatch can set the flag meanwhile; the
        // round still finishes before the thread ends.
        lock.unlock();
        // During shutdown no printer is looked at, but the loop keeps running until it is stopped.
        if (!papplSystemIsShutdown(system)) {
            std::vector<std::pair<int, std::string>> printers;
            papplSystemIteratePrinters(
                system,
                [](pappl_printer_t *p, void *d) {
                    static_cast<std::vector<std::pair<int, std::string>> *>(d)->emplace_back(papplPrinterGetID(p),
                                                                                             printerLabel(p));
                },
                &printers);
            for (const auto &[id, label] : printers) lookAt(system, id, label);
        }
        lock.lock();
        // The predicate covers spurious wakeups and a stop signalled before the wait began: the
        // wait then returns at once.
        wake.wait_for(lock, kInterval, [] { return stopping; });
    }
}

}  // namespace

void startPrinterWatch(pappl_system_t *system)
{
    std::lock_guard<std::mutex> lock(gate);
    // Clearing the flag lets a stopped watch start again; a second start while the thread runs
    // keeps that thread.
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
