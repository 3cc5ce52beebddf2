// Named mutexes shared between Linux processes: the object's name, timed
// waits against another process, and the abandoned outcome when the owner
// process is killed. The cases within one process are in
// named_mutex_threads_test.cpp; the Windows ones in tests/windows.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/platform.h"
#include "unique_mutex_name.h"

using namespace zyl::platform;

namespace {

// A child process that opens the mutex, takes it, reports through a pipe and
// then waits to be killed.
pid_t holdInChild(const std::string &name)
{
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        NamedMutex *m = openNamedMutex(name.c_str());
        const bool held = m != nullptr && waitNamedMutex(m, kWaitForever) == WaitOutcome::Acquired;
        char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
}

TEST(NamedMutex, ObjectNameReplacesSlashesAndBackslashes)
{
    EXPECT_EQ(namedMutexObjectName("usb#a/b\\c"), "/zylusb-usb#a_b_c");
}

TEST(NamedMutex, AnotherProcessHoldingItMakesATimedWaitRunOut)
{
    const std::string name = ztest::uniqueMutexName("HELD");
    const pid_t child = holdInChild(name);
    NamedMutex *m = openNamedMutex(name.c_str());
    ASSERT_NE(m, nullptr);
    const uint64_t before = steadyMilliseconds();
    EXPECT_EQ(waitNamedMutex(m, 500), WaitOutcome::TimedOut);
    EXPECT_GE(steadyMilliseconds() - before, 450u);  // it did wait, not fail at once
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    closeNamedMutex(m);
}

TEST(NamedMutex, AHolderKilledWithSigkillLeavesItAbandonedToTheNextWaiterAndNotHeld)
{
    const std::string name = ztest::uniqueMutexName("KILL");
    const pid_t child = holdInChild(name);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    NamedMutex *m = openNamedMutex(name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(waitNamedMutex(m, 500), WaitOutcome::Abandoned);
    EXPECT_TRUE(releaseNamedMutex(m));
    // Made consistent: the next user simply acquires it.
    std::thread next([&] {
        NamedMutex *mine = openNamedMutex(name.c_str());
        EXPECT_EQ(waitNamedMutex(mine, 500), WaitOutcome::Acquired);
        EXPECT_TRUE(releaseNamedMutex(mine));
        closeNamedMutex(mine);
    });
    next.join();
    closeNamedMutex(m);
}

}  // namespace
