#pragma once
// CallWatch: keeps a program that waits for the printer from going silent.
// While one library call runs longer than a moment, a thread of its own
// prints how long the printer has not answered; when the call has run for
// the whole allowed time, it reports the step as failed and ends the program
// with exit code 1 (the library's own transfer time-out may be longer).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace example {

class CallWatch {
public:
    explicit CallWatch(unsigned limitSeconds);
    ~CallWatch();
    CallWatch(const CallWatch &) = delete;
    CallWatch &operator=(const CallWatch &) = delete;

    // Runs one library call under watch.
    template <class Call>
    auto operator()(const char *what, Call call)
    {
        begin(what);
        auto result = call();
        end();
        return result;
    }

private:
    void begin(const char *what);
    void end();
    void run();

    using Clock = std::chrono::steady_clock;
    const std::chrono::seconds m_limit;
    std::mutex m_lock;
    std::condition_variable m_wake;
    const char *m_what = nullptr;  // the call running now, or null
    Clock::time_point m_started;
    uint64_t m_calls = 0;  // calls begun so far
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace example
