// One long-lived thread of the colour library that runs slow preparation
// work (building the grids of colour worlds) in the order it was posted,
// so that no caller waits for it and no thread is started per job.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qorcm {

class BackgroundWorker {
public:
    // The library's worker, started on first use. It is never destroyed: the
    // thread waits for work until the process ends (the library is never
    // unloaded), and jobs keep whatever they use alive themselves.
    static BackgroundWorker &instance();

    void post(std::function<void()> job);

private:
    BackgroundWorker();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
};

}  // namespace qorcm
