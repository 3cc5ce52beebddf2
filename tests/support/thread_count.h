#pragma once
// Counting the threads of this process, for tests that check that no thread
// is left behind.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace ztest {

// The threads of this process. The thread sanitizer makes a thread of its own
// when the first thread starts: one thread is started and joined first, so
// that counts before and after compare threads of the code under test only.
inline size_t threadCount()
{
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Waits (at most maxWait) until the process has `expected` threads; returns the last count.
inline size_t settleThreadCount(size_t expected, std::chrono::milliseconds maxWait)
{
    size_t n = threadCount();
    for (auto waited = std::chrono::milliseconds(0); waited < maxWait && n != expected;
         waited += std::chrono::milliseconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = threadCount();
    }
    return n;
}

}  // namespace ztest
