// Ids, clocks, local time, sleeping and environment.

#include "platform/platform.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace zyl::platform {

// Both ids are asked for on every log line and exported call; they are kept
// after the first system call (a thread's id never changes) and forgotten in
// the child of a fork, whose only thread has new ids.
namespace {

thread_local int32_t t_threadId = 0;
std::atomic<int32_t> g_processId{0};

void forgetIdsInChild()
{
    t_threadId = 0;
    g_processId.store(0, std::memory_order_relaxed);
}

[[maybe_unused]] const int g_forkHandler = ::pthread_atfork(nullptr, nullptr, forgetIdsInChild);

}  // namespace

int32_t currentThreadId()
{
    if (t_threadId == 0) t_threadId = static_cast<int32_t>(::gettid());
    return t_threadId;
}

int32_t currentProcessId()
{
    int32_t id = g_processId.load(std::memory_order_relaxed);
    if (id == 0) {
        id = static_cast<int32_t>(::getpid());
        g_processId.store(id, std::memory_order_relaxed);
    }
    return id;
}

uint64_t steadyMilliseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleepMilliseconds(uint32_t ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0) {}
}

LocalTime localTime()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    ::localtime_r(&ts.tv_sec, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000L);
    return t;
}

const char *environment(const char *name)
{
    return std::getenv(name);
}

}  // namespace zyl::platform
