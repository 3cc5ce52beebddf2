// Ids, clocks, local time, sleeping, environment and the global lock.

#include "platform/platform.h"

#include <windows.h>

#include <cstdlib>

namespace zyl::platform {

int32_t currentThreadId()
{
    return static_cast<int32_t>(::GetCurrentThreadId());
}

int32_t currentProcessId()
{
    return static_cast<int32_t>(::GetCurrentProcessId());
}

uint64_t steadyMilliseconds()
{
    return ::GetTickCount64();
}

void sleepMilliseconds(uint32_t ms)
{
    ::Sleep(ms);
}

LocalTime localTime()
{
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    return t;
}

const char *environment(const char *name)
{
    return std::getenv(name);
}

namespace {

// One recursive critical section for the process. Initialised on first use
// and never deleted: threads may still take it during process exit.
CRITICAL_SECTION *nativeGlobalLock()
{
    static CRITICAL_SECTION section;
    static const bool ready = [] {
        ::InitializeCriticalSection(&section);
        return true;
    }();
    (void)ready;
    return &section;
}

}  // namespace

void GlobalLock::lock()
{
    ::EnterCriticalSection(nativeGlobalLock());
}

void GlobalLock::unlock()
{
    ::LeaveCriticalSection(nativeGlobalLock());
}

bool GlobalLock::try_lock()
{
    return ::TryEnterCriticalSection(nativeGlobalLock()) != 0;
}

GlobalLock &globalLock()
{
    static GlobalLock lock;  // no state of its own: nothing to destroy at exit
    return lock;
}

}  // namespace zyl::platform
