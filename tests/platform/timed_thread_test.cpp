// Timed threads and the global lock. Built for Linux and for Windows.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/platform.h"

using namespace zyl::platform;

namespace {

// Starts a body that only sets a flag, so a 5000 ms wait should end with Ended; the flag is read
// only after the wait, because the join is what makes the write visible.
TEST(TimedThread, AThreadThatEndsInTimeIsJoined)
{
    TimedThread t;
    std::atomic<bool> ran{false};
    ASSERT_TRUE(t.start([&] { ran = true; }));
    EXPECT_NE(t.handleValue(), 0);
    EXPECT_EQ(t.waitFor(5000), ThreadWait::Ended);
    EXPECT_TRUE(ran);
}

TEST(TimedThread, AThreadThatRunsTooLongIsLeftRunning)
{
    // The flags are shared_ptrs captured by value, so they stay alive as long as the thread does,
    // even after its TimedThread is gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        TimedThread t;
        ASSERT_TRUE(t.start([release, finished] {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            *finished = true;
        }));
        // The body spins in 5 ms sleeps until release is set, so a 50 ms wait runs out.
        EXPECT_EQ(t.waitFor(50), ThreadWait::TimedOut);
        EXPECT_EQ(t.waitFor(50), ThreadWait::Failed);  // detached: nothing left to wait for
    }
    *release = true;
    // Polls for up to 500 × 5 ms = 2.5 s after release, to show the thread kept running past its
    // object's destructor.
    for (int i = 0; i < 500 && !*finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(*finished);
}

TEST(TimedThread, EachThreadHasANumberOfItsOwn)
{
    TimedThread a, b;
    EXPECT_EQ(a.handleValue(), 0);  // not started
    ASSERT_TRUE(a.start([] {}));
    ASSERT_TRUE(b.start([] {}));
    // Two started threads are expected to report different handle values.
    EXPECT_NE(a.handleValue(), b.handleValue());
    EXPECT_FALSE(a.start([] {})) << "a started thread object takes no second body";
    EXPECT_EQ(a.waitFor(5000), ThreadWait::Ended);
    EXPECT_EQ(b.waitFor(5000), ThreadWait::Ended);
}

// Whether another thread could take the global lock right now.
bool freeForAnotherThread()
{
    // try_lock runs on a separate thread because the lock is recursive, so the owning thread would
    // always get it.
    bool taken = false;
    std::thread([&] {
        taken = globalLock().try_lock();
        if (taken) globalLock().unlock();
    }).join();
    return taken;
}

TEST(GlobalLock, IsOneRecursiveLockForTheProcess)
{
    EXPECT_EQ(&globalLock(), &globalLock());
    EXPECT_TRUE(freeForAnotherThread());
    {
        std::lock_guard<GlobalLock> first(globalLock());
        {
            std::lock_guard<GlobalLock> second(globalLock());  // recursive: no deadlock
            // The owner gets the lock a third time; the unlock gives that level back, leaving two.
            EXPECT_TRUE(globalLock().try_lock());
            globalLock().unlock();
        }
        EXPECT_FALSE(freeForAnotherThread()) << "one level given back, one still held";
    }
    EXPECT_TRUE(freeForAnotherThread());
}

}  // namespace
