/*
 * Runs posted jobs one at a time, in posting order, on one detached thread: post queues a job
 * under the mutex and wakes the thread, and run takes the oldest job and runs it.
 */
#include "background_worker.h"

#include <thread>

namespace qorcm {

BackgroundWorker &BackgroundWorker::instance()
{
    // Never deleted, so the `this` captured by the detached thread stays valid until the process
    // ends.
    static BackgroundWorker *worker = new BackgroundWorker;
    return *worker;
}

BackgroundWorker::BackgroundWorker()
{
    std::thread([this] { run(); }).detach();
}

void BackgroundWorker::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void BackgroundWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so a job may post further jobs without deadlocking.
        job();
    }
}

}  // namespace qorcm
