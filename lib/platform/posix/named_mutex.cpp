// Named mutexes shared by every process on the machine: a robust, recursive,
// process-shared pthread mutex in a POSIX shared-memory object.
//
// Layout of the object: a 32-bit ready mark followed by the mutex. Whoever
// opens it takes flock() on the descriptor and initialises the mutex when the
// mark is missing; a creator killed half-way leaves no mark, so the next one
// initialises again. The object is never unlinked. A process maps each object
// once; handles are views of that one mapping.

#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <new>
#include <unordered_map>

namespace zyl::platform {

namespace {

constexpr uint32_t kReadyMark = 0x5A594C4D;

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer sees neither pthread_mutex_clocklock nor an abandoned
// mutex obtained by pthread_mutex_timedlock; its builds poll with
// pthread_mutex_trylock until the deadline instead.
constexpr clockid_t kWaitClock = CLOCK_MONOTONIC;
int timedLock(pthread_mutex_t *m, const timespec &deadline)
{
    for (;;) {
        const int rc = pthread_mutex_trylock(m);
        if (rc != EBUSY) return rc;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            return ETIMEDOUT;
        timespec pause{0, 1000000L};
        ::nanosleep(&pause, nullptr);
    }
}
#else
constexpr clockid_t kWaitClock = CLOCK_MONOTONIC;
int timedLock(pthread_mutex_t *m, const timespec &deadline)
{
    return pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline);
}
#endif

struct SharedLayout {
    uint32_t ready;
    pthread_mutex_t mutex;
};

bool initialiseMutex(pthread_mutex_t *mutex)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// One mapping per object and process, shared by every handle and kept for
// the life of the process: the mutex has one address in the process, also
// for a thread that holds it while handles to it are closed and opened again.
struct Mapping {
    SharedLayout *shared = nullptr;
};

std::mutex &mappingsLock()
{
    static std::mutex *lock = new std::mutex;
    return *lock;
}

std::map<std::string, Mapping> &mappings()
{
    static auto *table = new std::map<std::string, Mapping>;
    return *table;
}

// How often the calling thread holds each mutex: a release by a thread
// that does not hold it is refused here instead of reaching the mutex.
thread_local std::unordered_map<const void *, int> t_held;

}  // namespace

class NamedMutex {
public:
    explicit NamedMutex(SharedLayout *shared) : m_shared(shared) {}
    pthread_mutex_t *mutex() { return &m_shared->mutex; }

private:
    SharedLayout *m_shared;
};

namespace {

// Maps the object (creating and initialising it when needed); null on failure.
SharedLayout *mapObject(const std::string &object);

}  // namespace

std::string namedMutexObjectName(const char *name)
{
    std::string object = "/zylusb-";
    for (const char *p = name; *p != '\0'; ++p) object += (*p == '/' || *p == '\\') ? '_' : *p;
    return object;
}

namespace {

SharedLayout *mapObject(const std::string &object)
{
    int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return nullptr;
        }
    }
    SharedLayout *shared = nullptr;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && static_cast<size_t>(st.st_size) < sizeof(SharedLayout)) ok = ::ftruncate(fd, sizeof(SharedLayout)) == 0;
    if (ok) {
        void *p = ::mmap(nullptr, sizeof(SharedLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            ok = false;
        else
            shared = static_cast<SharedLayout *>(p);
    }
    if (ok && shared->ready != kReadyMark) {
        ok = initialiseMutex(&shared->mutex);
        if (ok) __atomic_store_n(&shared->ready, kReadyMark, __ATOMIC_RELEASE);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (!ok) {
        if (shared != nullptr) ::munmap(shared, sizeof(SharedLayout));
        return nullptr;
    }
    return shared;
}

}  // namespace

NamedMutex *openNamedMutex(const char *name)
{
    if (name == nullptr) return nullptr;
    const std::string object = namedMutexObjectName(name);
    std::lock_guard<std::mutex> lock(mappingsLock());
    Mapping &m = mappings()[object];
    if (m.shared == nullptr) m.shared = mapObject(object);
    if (m.shared == nullptr) {
        mappings().erase(object);
        return nullptr;
    }
    return new (std::nothrow) NamedMutex(m.shared);
}

WaitOutcome waitNamedMutex(NamedMutex *mutex, int32_t timeoutMs)
{
    if (mutex == nullptr) return WaitOutcome::Failed;
    int rc;
    if (timeoutMs < 0) {
        rc = pthread_mutex_lock(mutex->mutex());
    } else {
        timespec deadline{};
        ::clock_gettime(kWaitClock, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        do {
            rc = timedLock(mutex->mutex(), deadline);
        } while (rc == EINTR);
    }
    if (rc == 0 || rc == EOWNERDEAD) ++t_held[mutex->mutex()];
    switch (rc) {
    case 0:
        return WaitOutcome::Acquired;
    case EOWNERDEAD:
        // The owner died holding it: repair it; the caller owns it now.
        if (pthread_mutex_consistent(mutex->mutex()) != 0) {
            --t_held[mutex->mutex()];
            pthread_mutex_unlock(mutex->mutex());
            return WaitOutcome::Failed;
        }
        return WaitOutcome::Abandoned;
    case ETIMEDOUT:
        return WaitOutcome::TimedOut;
    default:
        return WaitOutcome::Failed;
    }
}

bool releaseNamedMutex(NamedMutex *mutex)
{
    if (mutex == nullptr) return false;
    auto held = t_held.find(mutex->mutex());
    if (held == t_held.end() || held->second <= 0) return false;
    if (--held->second == 0) t_held.erase(held);
    return pthread_mutex_unlock(mutex->mutex()) == 0;
}

void closeNamedMutex(NamedMutex *mutex)
{
    delete mutex;
}

}  // namespace zyl::platform
