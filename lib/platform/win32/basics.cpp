// Ids, clocks, local time, sleeping and environment.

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
    // GetTickCount64 counts milliseconds since system start and does not wrap, though it advances
    // only once per timer tick.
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
    // SYSTEMTIME months run 1 to 12 and wDay is the day of the month; each field is copied
    // unchanged.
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
    // Null when the variable is unset.
    return std::getenv(name);
}

}  // namespace zyl::platform
