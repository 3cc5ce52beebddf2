/*
 * A watcher thread, started in the constructor, sleeps on m_wake until begin records a call's
 * name, start time and new call number under m_lock. It then prints a notice every two seconds and
 * ends the process at the limit. end clears the name; the destructor sets m_stop and joins.
 */
#include "call_watch.h"

#include <cstdio>
#include <cstdlib>

namespace example {

namespace {
// A call that has run this long gets a line, and another after each further
// such interval.
constexpr auto kNotice = std::chrono::seconds(2);
}  // namespace

// m_thread is the last member, so the thread starts only after the lock, condition and fields
// exist.
CallWatch::CallWatch(unsigned limitSeconds) : m_limit(limitSeconds), m_thread([this] { run(); }) {}

CallWatch::~CallWatch()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CallWatch::begin(const char *what)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_what = what;
    m_started = Clock::now();
    ++m_calls;
    m_wake.notify_all();
}

void CallWatch::end()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_what = nullptr;
}

void CallWatch::run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    auto nextNotice = Clock::time_point::max();
    uint64_t watched = 0;
    while (!m_stop) {
        if (m_what == nullptr) {
            m_wake.wait(hold);
            continue;
        }
        // The call number, not the name, tells a new call from the watched one. With a 10 s limit,
        // notices come at 2, 4, 6 and 8 s and failure at 10 s.
        if (m_calls != watched) {
            watched = m_calls;
            nextNotice = m_started + kNotice;
        }
        const auto now = Clock::now();
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - m_started);
        if (now >= m_started + m_limit) {
            std::printf("  FAILED  %s: the printer has not answered for %lld s\n", m_what,
                        static_cast<long long>(waited.count()));
            std::printf("Stopped.\n");
            std::fflush(stdout);
            // The call cannot be taken back; the process ends around it.
            std::_Exit(1);
        }
        if (now >= nextNotice) {
            std::printf("          no answer from the printer to %s for %lld s\n", m_what,
                        static_cast<long long>(waited.count()));
            std::fflush(stdout);
            nextNotice += kNotice;
        }
        // end does not notify, so the thread wakes at this deadline, finds no call and waits
        // again.
        m_wake.wait_until(hold, std::min(nextNotice, m_started + m_limit));
    }
}

}  // namespace example
