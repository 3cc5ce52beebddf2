// Long-lived workers: one thread serves every job handed over; a job that
// overruns its wait is abandoned and its thread ends when the job returns.
// Built for Linux and for Windows.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "thread_count.h"

#include "platform/platform.h"

using namespace zyl::platform;

namespace {

using ztest::threadCount;

// Waits (at most 5 s) until the process has `expected` threads.
size_t settle(size_t expected)
{
    return ztest::settleThreadCount(expected, std::chrono::milliseconds(5000));
}

// A gate a job blocks on until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void openIt()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

TEST(Worker, OneThreadRunsEveryJobHandedOver)
{
    const size_t before = threadCount();
    {
        auto threads = std::make_shared<std::set<int32_t>>();
        auto runs = std::make_shared<int>(0);
        Worker worker([threads, runs] {
            threads->insert(currentThreadId());
            ++*runs;
        });
        ASSERT_TRUE(worker.started());
        EXPECT_NE(worker.handleValue(), 0);
        EXPECT_EQ(threadCount(), before + 1);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(worker.run());
            ASSERT_EQ(worker.waitFor(5000), ThreadWait::Ended);
            EXPECT_EQ(*runs, i + 1);  // the end is reported after the job's writes
        }
        EXPECT_EQ(threads->size(), 1u);
        EXPECT_EQ(threads->count(currentThreadId()), 0u);
        EXPECT_EQ(threadCount(), before + 1);
    }
    EXPECT_EQ(threadCount(), before) << "an idle worker is joined by its destructor";
}

TEST(Worker, WaitsWithoutAJobFailAndABusyWorkerTakesNoSecondJob)
{
    auto gate = std::make_shared<Gate>();
    Worker worker([gate] { gate->pass(); });
    EXPECT_EQ(worker.waitFor(10), ThreadWait::Failed);
    ASSERT_TRUE(worker.run());
    EXPECT_FALSE(worker.run());
    EXPECT_EQ(worker.waitFor(20), ThreadWait::TimedOut);
    gate->openIt();
    EXPECT_EQ(worker.waitFor(5000), ThreadWait::Ended);
    EXPECT_EQ(worker.waitFor(10), ThreadWait::Failed);
    EXPECT_TRUE(worker.run());
    EXPECT_EQ(worker.waitFor(5000), ThreadWait::Ended);
}

TEST(Worker, AnAbandonedWorkerEndsWhenItsBlockedJobReturns)
{
    const size_t before = threadCount();
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    int32_t abandoned = 0;
    {
        Worker worker([gate, finished] {
            gate->pass();
            *finished = true;
        });
        abandoned = worker.handleValue();
        ASSERT_TRUE(worker.run());
        EXPECT_EQ(worker.waitFor(50), ThreadWait::TimedOut);
    }
    // The owner dropped it; its thread still waits in the job.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(threadCount(), before + 1);
    EXPECT_FALSE(*finished);

    // A fresh worker for the next job, with a number of its own.
    {
        Worker fresh([] {});
        EXPECT_NE(fresh.handleValue(), abandoned);
        ASSERT_TRUE(fresh.run());
        EXPECT_EQ(fresh.waitFor(5000), ThreadWait::Ended);
    }

    gate->openIt();
    EXPECT_EQ(settle(before), before);
    EXPECT_TRUE(*finished);
}

}  // namespace
