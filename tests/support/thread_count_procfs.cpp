// Threads of this process as Linux lists them in /proc/self/task.

#include "thread_count.h"

#include <filesystem>

namespace ztest {

// The thread sanitizer makes a thread of its own when the first thread
// starts: one thread is started and joined first, so that counts before and
// after compare threads of the code under test only.
size_t threadCount()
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

}  // namespace ztest
