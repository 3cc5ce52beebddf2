#include "pixel_workers.h"

#include <algorithm>
#include <thread>

namespace qorcm {
namespace {

constexpr uint32_t kMostHelpers = 7;

}  // namespace

PixelWorkers &PixelWorkers::instance()
{
    static PixelWorkers *workers = new PixelWorkers;
    return *workers;
}

PixelWorkers::PixelWorkers()
{
    const uint32_t cores = std::thread::hardware_concurrency();
    helpers_ = std::min(cores > 1 ? cores - 1 : 0u, kMostHelpers);
    for (uint32_t i = 0; i < helpers_; ++i) std::thread([this] { help(); }).detach();
}

void PixelWorkers::takeParts(Job &job)
{
    for (uint32_t part = job.next.fetch_add(1); part < job.parts; part = job.next.fetch_add(1)) (*job.work)(part);
}

void PixelWorkers::run(uint32_t parts, const std::function<void(uint32_t)> &work)
{
    Job job;
    job.work = &work;
    job.parts = parts;
    if (helpers_ > 0 && parts > 1) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(&job);
        }
        wake_.notify_all();
    }
    takeParts(job);
    if (helpers_ == 0 || parts <= 1) return;
    // No helper may join once the job is out of the queue; wait for those in it.
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), &job), jobs_.end());
    left_.wait(lock, [&job] { return job.helping == 0; });
}

void PixelWorkers::help()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        Job *job = jobs_.front();
        if (job->next.load() >= job->parts) {
            jobs_.pop_front();  // every part taken; its caller waits only for helpers inside
            continue;
        }
        ++job->helping;
        lock.unlock();
        takeParts(*job);
        lock.lock();
        if (--job->helping == 0) left_.notify_all();
    }
}

}  // namespace qorcm
