// The global lock: the process-wide recursive lock of the exported calls.

#include "platform/platform.h"

#include <windows.h>

namespace zyl::platform {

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
