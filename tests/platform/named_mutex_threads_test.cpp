// Named mutexes within one process: recursion for the owning thread,
// exclusion of other threads, ownership that belongs to the thread (not to a
// handle) and the abandoned outcome when the owning thread ends holding it.
// Built for Linux and for Windows.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/platform.h"
#include "unique_mutex_name.h"

using namespace zyl::platform;
using ztest::uniqueMutexName;

namespace {

// What another thread gets from a 100 ms wait (it releases what it got).
WaitOutcome otherThreadWaits(const std::string &name)
{
    WaitOutcome outcome = WaitOutcome::Failed;
    std::thread([&] {
        NamedMutex *mine = openNamedMutex(name.c_str());
        outcome = waitNamedMutex(mine, 100);
        if (outcome == WaitOutcome::Acquired || outcome == WaitOutcome::Abandoned) {
            EXPECT_TRUE(releaseNamedMutex(mine));
        }
        closeNamedMutex(mine);
    }).join();
    return outcome;
}

TEST(NamedMutex, IsRecursiveForItsOwnerAndExcludesOtherThreads)
{
    const std::string name = uniqueMutexName("REC");
    NamedMutex *m = openNamedMutex(name.c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(waitNamedMutex(m, 500), WaitOutcome::Acquired);
    ASSERT_EQ(waitNamedMutex(m, 500), WaitOutcome::Acquired);
    std::thread other([&] {
        NamedMutex *mine = openNamedMutex(name.c_str());
        EXPECT_EQ(waitNamedMutex(mine, 100), WaitOutcome::TimedOut);
        EXPECT_FALSE(releaseNamedMutex(mine));  // not the owner
        closeNamedMutex(mine);
    });
    other.join();
    EXPECT_TRUE(releaseNamedMutex(m));
    EXPECT_EQ(otherThreadWaits(name), WaitOutcome::TimedOut) << "one level is still held";
    EXPECT_TRUE(releaseNamedMutex(m));
    EXPECT_FALSE(releaseNamedMutex(m)) << "released more often than taken";
    EXPECT_EQ(otherThreadWaits(name), WaitOutcome::Acquired);
    closeNamedMutex(m);
}

TEST(NamedMutex, OwnershipBelongsToTheThreadAcrossHandlesClosedAndOpenedAgain)
{
    // The listing closes a printer's handle and opens it again while a page
    // may hold the mutex: the page's thread must still own that same mutex.
    const std::string name = uniqueMutexName("REOPEN");
    NamedMutex *first = openNamedMutex(name.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(waitNamedMutex(first, 500), WaitOutcome::Acquired);
    closeNamedMutex(first);
    EXPECT_EQ(otherThreadWaits(name), WaitOutcome::TimedOut) << "closing a handle gave nothing away";
    NamedMutex *again = openNamedMutex(name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(waitNamedMutex(again, 0), WaitOutcome::Acquired);  // recursive: already the owner
    EXPECT_TRUE(releaseNamedMutex(again));
    EXPECT_TRUE(releaseNamedMutex(again));
    EXPECT_EQ(otherThreadWaits(name), WaitOutcome::Acquired);
    closeNamedMutex(again);
}

TEST(NamedMutex, AThreadThatEndsHoldingItLeavesItAbandonedToTheNextWaiter)
{
    const std::string name = uniqueMutexName("THREADEND");
    std::thread([&] {
        NamedMutex *mine = openNamedMutex(name.c_str());
        EXPECT_EQ(waitNamedMutex(mine, 500), WaitOutcome::Acquired);
        closeNamedMutex(mine);
    }).join();
    NamedMutex *m = openNamedMutex(name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(waitNamedMutex(m, 500), WaitOutcome::Abandoned);
    EXPECT_TRUE(releaseNamedMutex(m)) << "the waiter that found it abandoned owns it";
    EXPECT_EQ(otherThreadWaits(name), WaitOutcome::Acquired) << "and it is an ordinary mutex again";
    closeNamedMutex(m);
}

}  // namespace
