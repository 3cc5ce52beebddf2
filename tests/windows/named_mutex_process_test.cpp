// Named mutexes between Windows processes: the object's name in the session's
// namespace, a timed wait against another process, and the abandoned outcome
// after the holder was terminated.

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "platform/platform.h"
#include "unique_mutex_name.h"

using namespace zyl::platform;
using ztest::ChildProcess;
using ztest::uniqueMutexName;

namespace {

struct NameCase {
    const char *name;
    std::string given;
    std::string object;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class ObjectNames : public ::testing::TestWithParam<NameCase> {};

// The object is the mutex of that name in the session's namespace ("Local\"),
// which another program finds by the object name.
TEST_P(ObjectNames, AreTheNameWithBackslashesMapped)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(namedMutexObjectName(c.given.c_str()), c.object);
    NamedMutex *m = openNamedMutex(c.given.c_str());
    ASSERT_NE(m, nullptr) << "a name Windows refuses";
    const std::wstring local = L"Local\\" + std::wstring(c.object.begin(), c.object.end());
    HANDLE found = ::OpenMutexW(SYNCHRONIZE, FALSE, local.c_str());
    EXPECT_NE(found, nullptr) << "no mutex of that name in the session's namespace";
    if (found != nullptr) ::CloseHandle(found);
    closeNamedMutex(m);
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectNames,
                         ::testing::Values(
                             // A printer's path without its first four characters: kept as it is.
                             NameCase{"DevicePath", uniqueMutexName("PATH"), uniqueMutexName("PATH")},
                             // '\' separates namespaces in object names (CreateMutexW fails with
                             // it); '/' is an ordinary character.
                             NameCase{"Separators", "usb#a/b\\c" + std::to_string(::GetCurrentProcessId()),
                                      "usb#a/b_c" + std::to_string(::GetCurrentProcessId())}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(NamedMutexProcess, AnotherProcessHoldingItMakesATimedWaitRunOut)
{
    const std::string name = uniqueMutexName("HELD");
    ChildProcess holder;
    ASSERT_TRUE(holder.start("hold-mutex", name));
    ASSERT_TRUE(holder.waitReady(20000));
    NamedMutex *m = openNamedMutex(name.c_str());
    ASSERT_NE(m, nullptr);
    const uint64_t before = steadyMilliseconds();
    EXPECT_EQ(waitNamedMutex(m, 500), WaitOutcome::TimedOut);
    EXPECT_GE(steadyMilliseconds() - before, 450u);  // it did wait, not fail at once
    EXPECT_FALSE(releaseNamedMutex(m)) << "the holder is another process";
    closeNamedMutex(m);
}

TEST(NamedMutexProcess, AHolderTerminatedLeavesItAbandonedToTheNextWaiterWhoThenOwnsIt)
{
    const std::string name = uniqueMutexName("KILL");
    NamedMutex *m = openNamedMutex(name.c_str());  // keeps the object alive across the holder's end
    ASSERT_NE(m, nullptr);
    ChildProcess holder;
    ASSERT_TRUE(holder.start("hold-mutex", name));
    ASSERT_TRUE(holder.waitReady(20000));
    holder.terminate();

    EXPECT_EQ(waitNamedMutex(m, 500), WaitOutcome::Abandoned);
    EXPECT_EQ(waitNamedMutex(m, 0), WaitOutcome::Acquired) << "owned, and recursive for its new owner";
    EXPECT_TRUE(releaseNamedMutex(m));
    EXPECT_TRUE(releaseNamedMutex(m));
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
