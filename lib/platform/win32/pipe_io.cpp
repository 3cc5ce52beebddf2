// One transfer on a synchronous HANDLE of a message-mode named pipe, one
// direction per handle (the device-access library's pipes).
//
// Windows serialises the synchronous operations on one file object, and a
// ReadFile blocked on an empty pipe can only be ended by the pipe. So a read
// never blocks on an empty pipe: it waits by polling PeekNamedPipe (yielding
// at first, then in 1 ms steps on the cancel token's event) and calls
// ReadFile only once a message is there. A transfer that times out or is
// cancelled therefore leaves no thread behind in ReadFile that could take the
// answer of a later transfer.
//
// A zero-length message makes no byte available, so the wait cannot see it
// while it is alone in the pipe. It stays there, in order: when the next
// message arrives, the read that this wakes returns the empty one (0 bytes, a
// zero-length transfer) and the next read returns the new message.

#include "platform/platform.h"

#include <windows.h>

#include <chrono>

namespace zyl::platform {

namespace {

// How long a wait only yields between two looks at the pipe before it sleeps
// in steps of kPauseMs: a printer's usual answer comes within it, and a
// sleep may last a whole timer tick (up to 15.6 ms).
constexpr auto kYieldPhase = std::chrono::milliseconds(2);
constexpr DWORD kPauseMs = 1;
constexpr DWORD kLongestTransfer = 0x7FFFFFFF;  // what the long result can report

HANDLE toHandle(intptr_t pipe)
{
    return reinterpret_cast<HANDLE>(pipe);
}

HANDLE wakeEvent(const CancelToken *cancel)
{
    return cancel != nullptr && cancel->valid() ? toHandle(cancel->nativeHandle()) : nullptr;
}

// Waits until a message is in the pipe, at most waitMs (-1: without limit).
// Returns 1 when one is there, 0 when the time ran out, -1 when cancelled or
// when the pipe failed (broken: the other end is gone and nothing is left).
int waitForMessage(HANDLE pipe, const CancelToken *cancel, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const HANDLE wake = wakeEvent(cancel);
    for (;;) {
        if (cancel != nullptr && cancel->signalled()) return -1;
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return -1;
        if (available > 0) return 1;
        const Clock::duration waited = Clock::now() - start;
        if (waitMs >= 0 && waited >= std::chrono::milliseconds(waitMs)) return 0;
        if (waited < kYieldPhase)
            ::SwitchToThread();
        else if (wake != nullptr)
            ::WaitForSingleObject(wake, kPauseMs);
        else
            ::Sleep(kPauseMs);
    }
}

// After ERROR_MORE_DATA: reads and drops the rest of that message.
void dropRestOfMessage(HANDLE pipe)
{
    char scrap[4096];
    DWORD n = 0;
    while (!::ReadFile(pipe, scrap, sizeof scrap, &n, nullptr) && ::GetLastError() == ERROR_MORE_DATA) {}
}

}  // namespace

CancelToken::CancelToken() : m_native(-1)
{
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr) m_native = reinterpret_cast<intptr_t>(event);
}

CancelToken::~CancelToken()
{
    if (valid()) ::CloseHandle(toHandle(m_native));
}

void CancelToken::signal()
{
    m_signalled.store(true);
    if (valid()) ::SetEvent(toHandle(m_native));
}

long pipeRead(intptr_t pipe, void *buffer, size_t size, CancelToken *cancel, int waitMs)
{
    if (pipe <= 0 || buffer == nullptr) return -1;
    const HANDLE handle = toHandle(pipe);
    const int ready = waitForMessage(handle, cancel, waitMs);
    if (ready == 0) return kPipeNotReady;
    if (ready < 0) return -1;
    if (cancel != nullptr && cancel->signalled()) return -1;  // given up meanwhile: leave the message
    const DWORD wanted = size > kLongestTransfer ? kLongestTransfer : static_cast<DWORD>(size);
    DWORD got = 0;
    if (::ReadFile(handle, buffer, wanted, &got, nullptr)) return static_cast<long>(got);
    if (::GetLastError() != ERROR_MORE_DATA) return -1;
    // Longer than the buffer: cut to it, the rest of the message is dropped.
    dropRestOfMessage(handle);
    return static_cast<long>(got);
}

long pipeWrite(intptr_t pipe, const void *buffer, size_t size, CancelToken *cancel, int waitMs)
{
    if (pipe <= 0 || (buffer == nullptr && size > 0) || size > kLongestTransfer) return -1;
    if (cancel != nullptr && cancel->signalled()) return -1;
    // A synchronous pipe handle has no write that gives up when the pipe is
    // full, and no reliable way to see its room beforehand: a bounded write
    // is left to an unbounded writer (the transfer's worker), as a plain pipe
    // is on Linux. A message of 0 bytes is written as an empty message.
    if (waitMs >= 0) return kPipeNotReady;
    DWORD written = 0;
    if (!::WriteFile(toHandle(pipe), buffer, static_cast<DWORD>(size), &written, nullptr)) return -1;
    return static_cast<long>(written);
}

}  // namespace zyl::platform
