// A few long-lived threads of the colour library that help convert large
// pixel maps: a conversion is cut into parts; the calling thread takes
// parts itself and idle helpers join in, so a helper that wakes late (a
// busy machine) costs the caller nothing but its own parts. No thread is
// started per conversion.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace qorcm {

class PixelWorkers {
public:
    // The library's helpers (one fewer than the processor's cores), started on
    // first use and never destroyed: they wait for work until the process
    // ends (the library is never unloaded).
    static PixelWorkers &instance();

    uint32_t helpers() const { return m_helpers; }

    // Runs `work(part)` once for every part in [0, parts) and returns when all
    // are done. Parts may run at the same time on different threads.
    void run(uint32_t parts, const std::function<void(uint32_t)> &work);

private:
    struct Job {
        const std::function<void(uint32_t)> *work;
        uint32_t parts;
        std::atomic<uint32_t> next{0};
        uint32_t helping = 0;  // helpers inside the job, under mutex_
    };

    PixelWorkers();
    void help();
    static void takeParts(Job &job);

    uint32_t m_helpers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_left;
    std::deque<Job *> m_jobs;
};

}  // namespace qorcm
