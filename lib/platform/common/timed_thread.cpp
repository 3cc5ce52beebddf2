// A thread whose end is awaited with a time-out (std::thread has no timed
// join): a done flag and a condition variable; a thread that does not end in
// time is detached.

#include "platform/platform.h"
#include "platform/common/thread_number.h"

#include <atomic>
#include <condition_variable>
#include <system_error>
#include <thread>

namespace zyl::platform {

struct TimedThread::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
    int32_t handle = 0;
};

int32_t nextThreadNumber()
{
    static std::atomic<int32_t> next{1};
    return next.fetch_add(1);
}

TimedThread::TimedThread() = default;

TimedThread::~TimedThread()
{
    if (m_state && m_state->thread.joinable()) {
        bool done;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            done = m_state->done;
        }
        if (done)
            m_state->thread.join();
        else
            m_state->thread.detach();
    }
}

bool TimedThread::start(std::function<void()> body)
{
    if (m_state) return false;
    auto state = std::make_shared<State>();
    try {
        state->thread = std::thread([state, body = std::move(body)]() mutable {
            body();
            body = nullptr;  // release what the body holds before signalling
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error &) {
        return false;
    }
    state->handle = nextThreadNumber();
    m_state = std::move(state);
    return true;
}

ThreadWait TimedThread::waitFor(uint32_t timeoutMs)
{
    if (!m_state || !m_state->thread.joinable()) return ThreadWait::Failed;
    bool done;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        done = m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_state->done; });
    }
    if (done) {
        m_state->thread.join();
        return ThreadWait::Ended;
    }
    m_state->thread.detach();
    return ThreadWait::TimedOut;
}

int32_t TimedThread::handleValue() const
{
    return m_state ? m_state->handle : 0;
}

}  // namespace zyl::platform
