// Named mutexes shared by the processes of the login session: Windows mutex
// objects made with CreateMutexW in the session's namespace (no "Global\"
// prefix, so a service in another session has mutexes of its own). Windows
// mutexes are recursive for their owning thread, refuse a release by any
// other thread, and report WAIT_ABANDONED to the next waiter when the owner
// thread or process ended holding one; that waiter owns it then.
//
// A process keeps one handle per name for its whole life (handles are views
// of it): the object lives as long as a handle to it is open, so closing the
// last one while a thread holds the mutex would make the next open create a
// new, unowned mutex of the same name.

#include "platform/platform.h"

#include <windows.h>

#include <exception>
#include <map>
#include <new>

#include "platform/win32/text.h"

namespace zyl::platform {

class NamedMutex {
public:
    explicit NamedMutex(HANDLE handle) : m_handle(handle) {}
    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

namespace {

std::mutex &handlesLock()
{
    static std::mutex *lock = new std::mutex;
    return *lock;
}

std::map<std::string, HANDLE> &handles()
{
    static auto *table = new std::map<std::string, HANDLE>;
    return *table;
}

// Opens the object, creating it when no process has it yet; null on failure.
HANDLE openObject(const std::string &object)
{
    std::wstring wide;
    if (!widen(object.c_str(), wide)) return nullptr;
    HANDLE handle = ::CreateMutexW(nullptr, FALSE, wide.c_str());
    // Made by another user of the session with a descriptor that grants
    // waiting and releasing but not everything CreateMutexW asks for.
    if (handle == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wide.c_str());
    return handle;
}

}  // namespace

std::string namedMutexObjectName(const char *name)
{
    std::string object = name != nullptr ? name : "";
    for (char &c : object)
        if (c == '\\') c = '_';
    return object;
}

NamedMutex *openNamedMutex(const char *name)
{
    if (name == nullptr) return nullptr;
    try {
        const std::string object = namedMutexObjectName(name);
        std::lock_guard<std::mutex> lock(handlesLock());
        auto known = handles().find(object);
        if (known == handles().end()) {
            HANDLE handle = openObject(object);
            if (handle == nullptr) return nullptr;
            known = handles().emplace(object, handle).first;
        }
        return new (std::nothrow) NamedMutex(known->second);
    } catch (const std::exception &) {
        return nullptr;
    }
}

WaitOutcome waitNamedMutex(NamedMutex *mutex, int32_t timeoutMs)
{
    if (mutex == nullptr) return WaitOutcome::Failed;
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    switch (::WaitForSingleObject(mutex->handle(), wait)) {
    case WAIT_OBJECT_0:
        return WaitOutcome::Acquired;
    case WAIT_ABANDONED:
        return WaitOutcome::Abandoned;
    case WAIT_TIMEOUT:
        return WaitOutcome::TimedOut;
    default:
        return WaitOutcome::Failed;
    }
}

bool releaseNamedMutex(NamedMutex *mutex)
{
    return mutex != nullptr && ::ReleaseMutex(mutex->handle()) != 0;
}

void closeNamedMutex(NamedMutex *mutex)
{
    delete mutex;
}

}  // namespace zyl::platform
