#pragma once
// One thread that runs the application's SDK calls while the SDK is kept
// open. The SDK's thread slot then belongs to this thread for the life of
// the server: calls need no open of their own (an open loads the SDK's
// libraries again and drops its colour world), and the look for new
// printers can close and open the SDK again here, which a thread other than
// the one holding the slot cannot.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zylapp {

class SdkThread {
public:
    SdkThread();
    ~SdkThread();  // finishes the work in hand and ends the thread
    SdkThread(const SdkThread &) = delete;
    SdkThread &operator=(const SdkThread &) = delete;

    // Runs `work` on the thread and returns once it is done. Callers take
    // turns (one piece of work at a time).
    void run(const std::function<void()> &work);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void()> *m_work = nullptr;  // under mutex_
    bool m_finished = false;                        // under mutex_: work_ ran
    bool m_stop = false;                            // under mutex_
    std::mutex m_turn;                              // one caller at a time
    std::thread m_thread;
};

}  // namespace zylapp
