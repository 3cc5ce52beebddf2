#pragma once
// The platform seam: every operating-system service the core needs, behind
// one small interface. The core never includes an OS header; it calls these
// functions. posix/ implements them for Linux, win32/ for Windows, common/
// holds what both share (threads on the C++ library). docs/platform.md maps
// each service.
//
// Conventions: functions never throw; failures are reported by return value.
// Narrow paths and names are in the system's narrow encoding: bytes on Linux,
// the ANSI code page on Windows.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>  // std::lock_guard for the global lock
#include <string>

namespace zyl::platform {

// ---- ids, clocks, sleeping -------------------------------------------------

int32_t currentThreadId();  // kernel thread id of the caller
int32_t currentProcessId();
uint64_t steadyMilliseconds();  // monotonic, for measuring intervals
void sleepMilliseconds(uint32_t ms);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime localTime();

// Value of an environment variable, or null when unset.
const char *environment(const char *name);

// ---- the global lock ---------------------------------------------------------

// The process-wide recursive lock (a Lockable: std::lock_guard<GlobalLock>).
// Created on first use and never destroyed, so a thread still running at
// process exit can use it safely.
class GlobalLock {
public:
    void lock();
    void unlock();
    bool try_lock();
};
GlobalLock &globalLock();

// ---- named cross-process mutexes --------------------------------------------

class NamedMutex;

enum class WaitOutcome {
    Acquired,   // the caller now owns the mutex
    Abandoned,  // the previous owner died holding it; the caller now owns it,
                // and the mutex has been made consistent again
    TimedOut,   // not obtained within the time given
    Failed,     // any other error; not owned
};

inline constexpr int32_t kWaitForever = -1;

// Opens (creating on first use) the mutex of that name, shared by every
// process of the machine (on Windows: of the login session). The name may
// contain any characters (namedMutexObjectName gives the system object's
// name). Never takes ownership. Returns null on failure. A process keeps one
// system handle per name for its whole life, so a thread that holds a mutex
// still owns the same one after its handles were closed and opened again.
NamedMutex *openNamedMutex(const char *name);
// Waits at most timeoutMs (kWaitForever: no limit). Recursive for its owner
// thread; a thread that ends holding it leaves it abandoned, as a process does.
WaitOutcome waitNamedMutex(NamedMutex *mutex, int32_t timeoutMs);
// Releases one level of ownership held by the calling thread; returns false
// when the caller does not own it.
bool releaseNamedMutex(NamedMutex *mutex);
// Forgets the handle (the shared object stays for other users).
void closeNamedMutex(NamedMutex *mutex);
// The system object's name for a mutex name (for diagnostics and tests):
// Linux: the shared-memory object "/zylusb-<name>" with '/' and '\' mapped to
// '_'; Windows: the name itself with '\' (the namespace separator) mapped to
// '_', in the session's namespace.
std::string namedMutexObjectName(const char *name);

// ---- threads with timed waits -----------------------------------------------

enum class ThreadWait { Ended, TimedOut, Failed };

// A thread running one function, which its owner waits for with a time-out.
// When the wait runs out the thread is detached and keeps running on its own;
// the body must then only touch state it owns (captured by value/shared_ptr).
class TimedThread {
public:
    TimedThread();
    ~TimedThread();  // joins an ended thread, detaches a running one
    TimedThread(const TimedThread &) = delete;
    TimedThread &operator=(const TimedThread &) = delete;

    bool start(std::function<void()> body);  // false: the thread could not be created
    ThreadWait waitFor(uint32_t timeoutMs);
    // A number identifying the thread for the diagnostic log (0 when not started).
    int32_t handleValue() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// ---- long-lived workers -----------------------------------------------------

// A thread that lives as long as its owner keeps it and runs the same job
// each time it is handed work; the owner waits for the job's end with a
// time-out. The handoff both ways is a mutex and condition variables (no
// polling), so handing work over costs a wake-up, not a thread start.
//
// A job that overruns its time-out is abandoned: the owner drops the worker
// (and makes a new one for later work), and the thread ends by itself once
// the job returns. So the job must touch only state the worker owns
// (captured by value or shared_ptr), never its owner's.
class Worker {
public:
    explicit Worker(std::function<void()> job);
    // An idle worker's thread is stopped and joined; a busy one is left to end
    // after its job.
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    bool started() const { return m_state != nullptr; }  // false: no thread could be made
    // Hands the job over; false when the worker has no thread or is still busy.
    bool run();
    // Ended: the job handed over has returned. TimedOut: it is still running.
    // Failed: nothing was handed over.
    ThreadWait waitFor(uint32_t timeoutMs);
    // A number identifying the worker for the diagnostic log (0 without a thread).
    int32_t handleValue() const;

private:
    struct State;
    static void serve(const std::shared_ptr<State> &state);
    std::shared_ptr<State> m_state;
};

// ---- cancellable pipe I/O ----------------------------------------------------

// A cancel signal for a worker's transfers: a worker blocked in
// pipeRead/pipeWrite with this token returns at once (as a failure) once it
// is signalled, and every later transfer with it fails at once too.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken &) = delete;
    CancelToken &operator=(const CancelToken &) = delete;
    bool valid() const { return m_native != -1; }
    void signal();
    bool signalled() const { return m_signalled.load(); }
    // What a waiting transfer also waits on (Linux: an eventfd; Windows: a
    // manual-reset event); -1 when it could not be made.
    intptr_t nativeHandle() const { return m_native; }

private:
    intptr_t m_native;
    std::atomic<bool> m_signalled{false};
};

// One transfer on a pipe: on Linux a descriptor (a socket or any other
// descriptor), on Windows a synchronous HANDLE of a message-mode named pipe
// (one direction per handle). Returns the byte count, or -1 on failure, on a
// vanished peer or when the token was signalled. A transfer longer than the
// buffer is cut to it; the rest of it is dropped. A read of 0 bytes is a
// zero-length transfer only while the peer is still connected. The token may
// be null. The wait for the pipe to be ready lasts at most waitMs (-1: without
// limit); when it runs out the call returns kPipeNotReady having transferred
// nothing. Writes on sockets never raise SIGPIPE.
constexpr long kPipeNotReady = -2;
long pipeRead(intptr_t pipe, void *buffer, size_t size, CancelToken *cancel, int waitMs = -1);
long pipeWrite(intptr_t pipe, const void *buffer, size_t size, CancelToken *cancel, int waitMs = -1);

// ---- device-change notifications --------------------------------------------

// Tells when devices were attached or removed. Linux: watches the device
// directories ($QORUSB_DEVICE_DIR, default /run/qorusb, and /dev/bus/usb with
// its bus folders) for entries created or removed, coping with directories
// that do not exist yet or are removed and made again. Windows: a hidden
// window of the system class "STATIC" that receives the WM_DEVICECHANGE /
// DBT_DEVNODES_CHANGED broadcast. A window belongs to the thread that makes
// it and its messages arrive only on that thread: construct, poll and destroy
// the source on one thread.
class DeviceChangeSource {
public:
    DeviceChangeSource();
    ~DeviceChangeSource();
    DeviceChangeSource(const DeviceChangeSource &) = delete;
    DeviceChangeSource &operator=(const DeviceChangeSource &) = delete;

    // Never blocks. True when at least one change happened since the last call.
    bool poll();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// ---- dynamic loading ---------------------------------------------------------

// The directory (without a trailing separator) of the binary that holds this
// code: the SDK library when the core is linked into one. On Linux symbolic
// links are resolved, so a library reached through a link in the public
// library directory finds the files beside its real file; on Windows it is
// the path the module was loaded from.
std::string ownDirectory();
// The file of the shared library called name on this system:
// lib<name>.so on Linux, <name>.dll on Windows.
std::string libraryFileName(const char *name);
// Loads the library called name (its libraryFileName) from ownDirectory();
// null on failure.
void *loadLibraryBesideSelf(const char *name);
void *findSymbol(void *module, const char *name);
void unloadLibrary(void *module);

// ---- files -------------------------------------------------------------------

// The directory of the diagnostic log: c:\bin on Windows; elsewhere
// $ZYLUSB_LOG_DIR, else /var/log/zylusb. Never created here.
std::string logDirectory();
// dir and name joined by the system's path separator.
std::string joinPath(const std::string &dir, const std::string &name);

// Opens path for appending (created when missing, with mode 0644 on Linux;
// never following a symbolic link or reparse point). *created tells whether
// this call created it. Only a regular file is written: the open never
// blocks (a FIFO at the name would wait for a reader) and anything else is
// refused. Never creates a directory. Returns -1 on failure.
int openAppend(const char *path, bool *created);
// Opens an existing regular file for binary reading without blocking on the
// open; FIFOs, devices, sockets and directories are refused (null).
std::FILE *openRegularRead(const char *path);
bool writeAll(int fd, const void *data, size_t size);
void closeFile(int fd);
// True when path names a directory (symbolic links followed).
bool isDirectory(const char *path);

}  // namespace zyl::platform
