// A long-lived worker thread: work is handed over and its end reported
// through one mutex and two condition variables (futex waits, no polling).
// The thread shares its state with its owner by shared_ptr, so an abandoned
// worker keeps what its job uses until the job returns.

#include "platform/platform.h"
#include "platform/common/thread_number.h"

#include <condition_variable>
#include <system_error>
#include <thread>

namespace zyl::platform {

struct Worker::State {
    std::mutex mutex;
    std::condition_variable wake;   // the thread waits here for work or the stop
    std::condition_variable ended;  // the owner waits here for the job's end
    std::function<void()> job;
    bool pending = false;     // handed over, not yet taken by the thread
    bool busy = false;        // from the handoff until the job returned
    bool handedOver = false;  // a job handed over whose end is not yet awaited
    bool stop = false;
    int32_t handle = 0;
    std::thread thread;
};

// The thread: waits for work or the stop, runs the job, reports its end.
void Worker::serve(const std::shared_ptr<State> &s)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
        s->wake.wait(lock, [&s] { return s->pending || s->stop; });
        if (!s->pending) return;
        s->pending = false;
        lock.unlock();
        s->job();
        lock.lock();
        s->busy = false;
        lock.unlock();
        // Notified outside the lock, so the owner does not wake into a held
        // mutex. The state stays valid: this thread holds a reference.
        s->ended.notify_one();
        lock.lock();
    }
}

Worker::Worker(std::function<void()> job)
{
    auto state = std::make_shared<State>();
    state->job = std::move(job);
    state->handle = nextThreadNumber();
    try {
        state->thread = std::thread([state] { serve(state); });
    } catch (const std::system_error &) {
        return;
    }
    m_state = std::move(state);
}

Worker::~Worker()
{
    if (!m_state) return;
    bool idle;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
        idle = !m_state->busy;
    }
    m_state->wake.notify_one();
    if (idle)
        m_state->thread.join();
    else
        m_state->thread.detach();
}

bool Worker::run()
{
    if (!m_state) return false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->busy || m_state->stop) return false;
        m_state->pending = true;
        m_state->busy = true;
        m_state->handedOver = true;
    }
    m_state->wake.notify_one();
    return true;
}

ThreadWait Worker::waitFor(uint32_t timeoutMs)
{
    if (!m_state) return ThreadWait::Failed;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (!m_state->handedOver) return ThreadWait::Failed;
    if (!m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_state->busy; }))
        return ThreadWait::TimedOut;
    m_state->handedOver = false;
    return ThreadWait::Ended;
}

int32_t Worker::handleValue() const
{
    return m_state ? m_state->handle : 0;
}

}  // namespace zyl::platform
