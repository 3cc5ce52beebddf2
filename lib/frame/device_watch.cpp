// The device-watch thread and the object's reactions to a device change.

#include "frame/device_watch.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <new>

#include "frame/process_state.h"
#include "frame/zylusb_object.h"
#include "print/image_pipeline.h"
#include "log/log.h"
#include "transport/pipe_health.h"
#include "transport/printer_table.h"
#include "platform/platform.h"

namespace zyl {

namespace {

constexpr uint32_t kPollIntervalMs = 200;
constexpr uint32_t kStopWaitMs = 5000;
constexpr uint32_t kStartWaitMs = 1000;  // for the thread to make its source

// Each thread has its own stop flag, so that a thread left running after a
// timed-out stop is never revived by the next start.
struct WatchThread {
    std::shared_ptr<std::atomic<int32_t>> stop = std::make_shared<std::atomic<int32_t>>(0);
    platform::TimedThread thread;
};

WatchThread *g_watch = nullptr;  // the handle; guarded by the global lock

// The table entry of the object's selected printer while it is listed and
// the device-access library is loaded; null otherwise.
PrinterEntry *selectedEntry(const DeviceState &s)
{
    const uint8_t id = s.selectedPrinter;
    if (id >= kMaxPrinters || !s.usbCtrl.loaded) return nullptr;
    PrinterEntry &e = printerTable().entries[id];
    return e.deviceHandle == -1 ? nullptr : &e;
}

// Drops the object's hold on one pipe. Several objects may hold the same
// pipe: only the one that finds it still in the table closes it, the others
// just forget it.
void closeHeldPipe(const DeviceBinding &usb, intptr_t &held, intptr_t &tablePipe, const std::atomic<int32_t> &dead)
{
    if (held == -1) return;
    if (dead.load() == 0 && tablePipe == held) {
        usb.QorUsb_ClosePipe(held);
        writeLogLine(kLogPlain, "[Zylusb::doPipeClose] ClosePipe...", 0, 0);
        tablePipe = -1;  // the table must not close it again
    }
    held = -1;
}

void handleDeviceChange()
{
    std::lock_guard<platform::GlobalLock> lock(platform::globalLock());
    ProcessState &ps = processState();
    const uint32_t count = ps.slotCount.load();
    for (uint32_t i = 0; i < count && i < kMaxSlots; ++i)
        if (Zylusb *z = ps.objects[i].load()) z->checkSelectedPrinter();
    if (Zylusb *first = ps.objects[0].load()) first->checkListedPrinters();
}

void watchLoop(const std::atomic<int32_t> &stop, platform::DeviceChangeSource &source)
{
    while (stop.load() == 0) {
        if (source.poll() && stop.load() == 0) handleDeviceChange();
        platform::sleepMilliseconds(kPollIntervalMs);
    }
}

// The thread's body: the source is made, polled and destroyed on this thread
// (on Windows it is a window, whose messages arrive only on the thread that
// made it). `ready` is set once it watches.
void watchThread(const std::shared_ptr<std::atomic<int32_t>> &stop, const std::shared_ptr<std::promise<void>> &ready)
{
    std::unique_ptr<platform::DeviceChangeSource> source;
    try {
        source = std::make_unique<platform::DeviceChangeSource>();
    } catch (const std::exception &) {
        // Out of memory: the thread ends; no device change is handled.
    }
    ready->set_value();
    if (source) watchLoop(*stop, *source);
}

}  // namespace

void startDeviceWatch()
{
    if (g_watch != nullptr) return;
    auto *watch = new (std::nothrow) WatchThread;
    if (watch == nullptr) return;
    auto stop = watch->stop;
    std::shared_ptr<std::promise<void>> ready;
    std::future<void> watching;
    try {
        ready = std::make_shared<std::promise<void>>();
        watching = ready->get_future();
    } catch (const std::exception &) {
        delete watch;
        return;
    }
    if (!watch->thread.start([stop, ready] { watchThread(stop, ready); })) {
        delete watch;
        return;
    }
    // The source watches once the thread made it: waiting for that means no
    // change after the open returns is missed while the thread is starting.
    watching.wait_for(std::chrono::milliseconds(kStartWaitMs));
    g_watch = watch;
}

void stopDeviceWatch()
{
    if (g_watch == nullptr) return;
    g_watch->stop->store(1);
    platform::sleepMilliseconds(10);
    writeLogLine(kLogPlain, "Start...WaitForSingleObject", 0, 0);
    g_watch->thread.waitFor(kStopWaitMs);
    delete g_watch;  // joins an ended thread, detaches one still running
    g_watch = nullptr;
    writeLogLine(kLogPlain, "End...WaitForSingleObject", 0, 0);
}

// ---- reactions of an object ---------------------------------------------------

void Zylusb::checkSelectedPrinter()
{
    const PrinterEntry *e = selectedEntry(m_state);
    if (e == nullptr) return;
    if (m_state.usbCtrl.QorUsb_CheckDevice(e->deviceHandle) == 0) {
        doPipeClose();
        m_state.selectedPrinter = kNoPrinter;
    }
}

void Zylusb::doPipeClose()
{
    PrinterEntry *e = selectedEntry(m_state);
    if (e == nullptr) return;
    PipeHealth &ps = pipeHealth();
    closeHeldPipe(m_state.usbCtrl, m_state.writeHandle, e->writePipe, ps.writePipeDead);
    closeHeldPipe(m_state.usbCtrl, m_state.readHandle, e->readPipe, ps.readPipeDead);
}

void Zylusb::checkListedPrinters()
{
    if (!m_state.usbCtrl.loaded) return;
    PrinterTable &table = printerTable();
    for (int i = 0; i < m_state.probeLimit && i < kMaxPrinters; ++i) {
        PrinterEntry &e = table.entries[i];
        if (e.deviceHandle == -1) continue;
        if (m_state.usbCtrl.QorUsb_CheckDevice(e.deviceHandle) != 0) continue;
        m_state.usbCtrl.QorUsb_Close(e.deviceHandle);
        e.deviceHandle = -1;
        e.kind = 0;
        std::memset(e.serialNo, 0, sizeof e.serialNo);
        std::memset(e.label, 0, sizeof e.label);
        if (e.mutex != nullptr) {
            // A page still open on this printer holds the mutex: it takes
            // over the handle and releases and closes it at its end, so the
            // hold is given back by its owner and no page is left with a
            // closed handle.
            bool adopted = false;
            ProcessState &ps = processState();
            const uint32_t count = ps.slotCount.load();
            for (uint32_t k = 0; k < count && k < kMaxSlots; ++k) {
                Zylusb *z = ps.objects[k].load();
                ImagePipeline *pipeline = z != nullptr ? z->job().imagePipeline() : nullptr;
                if (pipeline != nullptr && pipeline->adoptPageMutex(e.mutex)) adopted = true;
            }
            if (!adopted) {
                platform::releaseNamedMutex(e.mutex);
                platform::closeNamedMutex(e.mutex);
            }
            e.mutex = nullptr;
        }
    }
}

}  // namespace zyl
