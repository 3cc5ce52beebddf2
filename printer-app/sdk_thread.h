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

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void()> *work_ = nullptr;  // under mutex_
    bool finished_ = false;                        // under mutex_: work_ ran
    bool stop_ = false;                            // under mutex_
    std::mutex turn_;                              // one caller at a time
    std::thread thread_;
};

}  // namespace zylapp
