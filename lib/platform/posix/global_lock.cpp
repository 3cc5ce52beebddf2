// The global lock: the process-wide recursive lock of the exported calls.

#include "platform/platform.h"

#include <mutex>

namespace zyl::platform {

namespace {

std::recursive_mutex &nativeGlobalLock()
{
    // Intentionally leaked: threads may still take it during process exit.
    static std::recursive_mutex *lock = new std::recursive_mutex;
    return *lock;
}

}  // namespace

void GlobalLock::lock()
{
    nativeGlobalLock().lock();
}

void GlobalLock::unlock()
{
    nativeGlobalLock().unlock();
}

bool GlobalLock::try_lock()
{
    return nativeGlobalLock().try_lock();
}

GlobalLock &globalLock()
{
    static GlobalLock lock;  // no state of its own: nothing to destroy at exit
    return lock;
}

}  // namespace zyl::platform
