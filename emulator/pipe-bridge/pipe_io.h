#pragma once
// One overlapped read or write on a server end of a named pipe, waited for
// on the calling thread together with stop events and a time-out. What does
// not complete is cancelled and awaited, so the buffer is free on return.
// The server ends are overlapped, so a read pending on an instance never
// holds up a write to it.

#include <windows.h>

#include <initializer_list>

namespace zylbridge {

enum class IoResult { Done, MoreData, Failed, Stopped, TimedOut };

class PipeIo {
public:
    PipeIo();
    ~PipeIo();
    PipeIo(const PipeIo &) = delete;
    PipeIo &operator=(const PipeIo &) = delete;

    // MoreData: the message is longer than `size`; `transferred` bytes of it
    // are in the buffer and the rest waits for the next read.
    IoResult read(HANDLE pipe, void *buffer, DWORD size, DWORD &transferred, std::initializer_list<HANDLE> stops,
                  DWORD timeoutMs = INFINITE);
    // One whole message (zero bytes: a zero-length message).
    IoResult write(HANDLE pipe, const void *data, DWORD size, std::initializer_list<HANDLE> stops,
                   DWORD timeoutMs = INFINITE);

private:
    IoResult finish(HANDLE pipe, BOOL started, DWORD &transferred, std::initializer_list<HANDLE> stops,
                    DWORD timeoutMs);
    OVERLAPPED m_overlapped{};
};

}  // namespace zylbridge
