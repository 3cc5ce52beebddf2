/*
 * Keeps a process-wide set of detached helpers that take parts of a conversion alongside the
 * caller of run. run queues a job on its own stack, wakes the helpers and takes parts itself; each
 * taker claims part numbers from the job's atomic counter, so every part runs once. run then
 * unqueues the job and waits until no helper is inside, since the job dies with its stack.
 */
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
    // E.g. 16 cores give min(15, 7) = 7 helpers; one core, or an unknown count (0), gives none.
    m_helpers = std::min(cores > 1 ? cores - 1 : 0u, kMostHelpers);
    for (uint32_t i = 0; i < m_helpers; ++i) std::thread([this] { help(); }).detach();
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
    if (m_helpers > 0 && parts > 1) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(&job);
        }
        m_wake.notify_all();
    }
    takeParts(job);
    if (m_helpers == 0 || parts <= 1) return;
    // No helper may join once the job is out of the queue; wait for those in it.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), &job), m_jobs.end());
    m_left.wait(lock, [&job] { return job.helping == 0; });
}

void PixelWorkers::help()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_jobs.empty(); });
        Job *job = m_jobs.front();
        if (job->next.load() >= job->parts) {
            m_jobs.pop_front();  // every part taken; its caller waits only for helpers inside
            continue;
        }
        ++job->helping;
        lock.unlock();
        takeParts(*job);
        lock.lock();
        if (--job->helping == 0) m_left.notify_all();
    }
}

}  // namespace qorcm
