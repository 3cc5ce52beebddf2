#pragma once
// Counting the threads of this process, for tests that check that no thread
// is left behind. Counted per system: thread_count_procfs.cpp on Linux,
// tests/windows/thread_count_toolhelp.cpp on Windows.

#include <chrono>
#include <cstddef>
#include <thread>

namespace ztest {

// The threads of this process.
size_t threadCount();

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
