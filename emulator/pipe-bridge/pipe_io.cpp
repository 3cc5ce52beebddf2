/*
 * Runs one overlapped pipe read or write through a single reusable OVERLAPPED whose manual-reset
 * event is created once per PipeIo. read and write only start the operation; finish waits for it
 * together with the caller's stop handles and maps the outcome to an IoResult. Because both share
 * the OVERLAPPED, an object carries one operation at a time.
 */
#include "pipe_io.h"

#include <vector>

namespace zylbridge {

PipeIo::PipeIo()
{
    // If creation fails the event stays null, and finish then returns Failed for every call.
    m_overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

PipeIo::~PipeIo()
{
    if (m_overlapped.hEvent) CloseHandle(m_overlapped.hEvent);
}

IoResult PipeIo::read(HANDLE pipe, void *buffer, DWORD size, DWORD &transferred, std::initializer_list<HANDLE> stops,
                      DWORD timeoutMs)
{
    BOOL started = ReadFile(pipe, buffer, size, nullptr, &m_overlapped);
    return finish(pipe, started, transferred, stops, timeoutMs);
}

IoResult PipeIo::write(HANDLE pipe, const void *data, DWORD size, std::initializer_list<HANDLE> stops, DWORD timeoutMs)
{
    DWORD transferred = 0;
    BOOL started = WriteFile(pipe, data, size, nullptr, &m_overlapped);
    IoResult result = finish(pipe, started, transferred, stops, timeoutMs);
    // A completed write that moved fewer bytes than the message counts as Failed.
    return result == IoResult::Done && transferred != size ? IoResult::Failed : result;
}

IoResult PipeIo::finish(HANDLE pipe, BOOL started, DWORD &transferred, std::initializer_list<HANDLE> stops,
                        DWORD timeoutMs)
{
    transferred = 0;
    if (!m_overlapped.hEvent) return IoResult::Failed;
    DWORD error = started ? ERROR_SUCCESS : GetLastError();
    // ERROR_MORE_DATA means a partial message already arrived; it goes through the same wait, and
    // GetOverlappedResult reports it again as MoreData.
    if (!started && error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return IoResult::Failed;
    std::vector<HANDLE> handles{m_overlapped.hEvent};
    handles.insert(handles.end(), stops.begin(), stops.end());
    DWORD woken = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, timeoutMs);
    // Any wake other than the operation's own event is handled here: a stop handle, the time-out
    // or a failed wait. The operation is cancelled and then awaited with bWait TRUE, so the buffer
    // is no longer in use on return.
    if (woken != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &m_overlapped);
        GetOverlappedResult(pipe, &m_overlapped, &transferred, TRUE);
        transferred = 0;
        return woken == WAIT_TIMEOUT ? IoResult::TimedOut : IoResult::Stopped;
    }
    if (GetOverlappedResult(pipe, &m_overlapped, &transferred, FALSE)) return IoResult::Done;
    return GetLastError() == ERROR_MORE_DATA ? IoResult::MoreData : IoResult::Failed;
}

}  // namespace zylbridge
