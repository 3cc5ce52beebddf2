#pragma once
// Helpers for tests that a call does not block: a FIFO at a path (the kind
// of file that blocks a naive open or read) and a call run with a time
// limit. When the call does block, the test says so and frees
// it (`unblock`), so a regression fails the test instead of hanging the suite.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zyltest {

class Fifo {
public:
    explicit Fifo(std::string path) : m_path(std::move(path))
    {
        ::unlink(m_path.c_str());
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    }
    ~Fifo() { ::unlink(m_path.c_str()); }
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    bool made() const { return m_made; }
    const std::string &path() const { return m_path; }

    // Lets a blocked reader or writer go on: opening the other end and
    // closing it again ends a blocked open and gives a reader its end.
    void unblock() const
    {
        int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }

private:
    std::string m_path;
    bool m_made = false;
};

// Runs call on the calling thread (the SDK's calls need the thread's own
// slot) while a watchdog waits. True when it returned within limit;
// otherwise the watchdog calls unblock until it returns, and the answer is
// false.
inline bool returnsWithin(std::chrono::milliseconds limit, const std::function<void()> &call,
                          const std::function<void()> &unblock)
{
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool late = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, limit, [&] { return finished; })) return;
        late = true;
        while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; })) {
            lock.unlock();
            unblock();
            lock.lock();
        }
    });
    call();
    {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    return !late;
}

}  // namespace zyltest
