#include "sdk_thread.h"

namespace zylapp {

SdkThread::SdkThread() : thread_([this] { loop(); }) {}

SdkThread::~SdkThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SdkThread::run(const std::function<void()> &work)
{
    std::lock_guard<std::mutex> turn(turn_);
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = &work;
    finished_ = false;
    wake_.notify_one();
    done_.wait(lock, [this] { return finished_; });
}

void SdkThread::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || work_; });
        if (work_) {
            const std::function<void()> *work = work_;
            lock.unlock();
            (*work)();
            lock.lock();
            work_ = nullptr;
            finished_ = true;
            done_.notify_one();
        } else if (stop_) {
            return;
        }
    }
}

}  // namespace zylapp
