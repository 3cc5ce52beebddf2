#include "background_worker.h"

#include <thread>

namespace qorcm {

BackgroundWorker &BackgroundWorker::instance()
{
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
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void BackgroundWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace qorcm
