// The device-watch thread; the objects' reactions to a change are in
// zylusb_device_watch.cpp.

#include "frame/device_watch.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <new>

#include "frame/process_state.h"
#include "frame/zylusb_object.h"
#include "log/log.h"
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

}  // namespace zyl
