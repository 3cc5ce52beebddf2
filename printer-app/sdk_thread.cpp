/*
 * Runs callers' work on one worker thread and blocks each caller until its piece is done: run
 * posts a pointer to the function under m_mutex, and loop runs it with the mutex released.
 */
#include "sdk_thread.h"

namespace zylapp {

SdkThread::SdkThread() : m_thread([this] { loop(); }) {}

SdkThread::~SdkThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SdkThread::run(const std::function<void()> &work)
{
    // m_turn keeps a second caller from replacing m_work before the first caller's work has
    // finished.
    std::lock_guard<std::mutex> turn(m_turn);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_work = &work;
    m_finished = false;
    m_wake.notify_one();
    m_done.wait(lock, [this] { return m_finished; });
}

void SdkThread::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_work; });
        // Pending work is checked before m_stop, so a stop request still lets the work in hand run
        // first.
        if (m_work) {
            const std::function<void()> *work = m_work;
            lock.unlock();
            (*work)();
            lock.lock();
            m_work = nullptr;
            m_finished = true;
            m_done.notify_one();
        } else if (m_stop) {
            return;
        }
    }
}

}  // namespace zylapp
