#include "relay.h"

#include <thread>
#include <vector>

#include "pipe_io.h"
#include "pipe_pairing.h"

namespace zylbridge {
namespace {

// One read from -out takes at most this much; a longer message arrives in
// several reads (ERROR_MORE_DATA) and is put together again.
constexpr DWORD kReadChunk = 64 * 1024;

}  // namespace

Relay::Relay(HANDLE out, HANDLE in, HANDLE serverStop)
    : m_out(out), m_in(in), m_serverStop(serverStop), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

Relay::~Relay()
{
    DisconnectNamedPipe(m_out);
    DisconnectNamedPipe(m_in);
    CloseHandle(m_out);
    CloseHandle(m_in);
    if (m_done) CloseHandle(m_done);
}

void Relay::run(int port)
{
    if (!m_done) return;
    SOCKET socket = connectPrinter(port);
    if (socket == INVALID_SOCKET) return;  // the client's wait for kPaired fails
    m_printer = std::make_unique<PrinterLink>(socket);
    PipeIo io;
    const uint8_t paired = qorusb::pairing::kPaired;
    if (io.write(m_in, &paired, 1, {m_serverStop}, qorusb::pairing::kPairingTimeoutMs) != IoResult::Done) return;
    std::thread reader(&Relay::printerToHost, this);
    hostToPrinter();
    SetEvent(m_done);
    m_printer->shutdown();  // wakes the reader's receive
    reader.join();
}

// Messages from -out to the printer, and the client's closing of each pipe.
// A read stays pending on -in for the whole time: its failure is how the
// closing of that pipe shows (the client writes nothing there).
void Relay::hostToPrinter()
{
    OVERLAPPED outRead{}, inRead{};
    outRead.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    inRead.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<uint8_t> chunk(kReadChunk), message;
    uint8_t ignored[64];
    auto startRead = [](HANDLE pipe, void *buffer, DWORD size, OVERLAPPED &overlapped) {
        if (ReadFile(pipe, buffer, size, nullptr, &overlapped)) return true;
        DWORD error = GetLastError();
        return error == ERROR_IO_PENDING || error == ERROR_MORE_DATA;
    };
    bool outPending = outRead.hEvent && startRead(m_out, chunk.data(), kReadChunk, outRead);
    bool inPending = inRead.hEvent && startRead(m_in, ignored, sizeof ignored, inRead);
    while (outPending || inPending) {
        HANDLE handles[4] = {m_serverStop, m_done};
        DWORD count = 2;
        if (outPending) handles[count++] = outRead.hEvent;
        if (inPending) handles[count++] = inRead.hEvent;
        DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
        if (woken < WAIT_OBJECT_0 + 2 || woken >= WAIT_OBJECT_0 + count) break;
        HANDLE event = handles[woken - WAIT_OBJECT_0];
        DWORD n = 0;
        if (event == outRead.hEvent) {
            outPending = false;
            BOOL whole = GetOverlappedResult(m_out, &outRead, &n, FALSE);
            if (!whole && GetLastError() != ERROR_MORE_DATA) continue;  // the client closed -out
            message.insert(message.end(), chunk.begin(), chunk.begin() + n);
            if (message.size() > zylframe::kMaxMessage) break;  // no transfer of this printer: give up the device
            if (whole) {
                if (!m_printer->send(message.data(), message.size())) break;
                message.clear();
            }
            outPending = startRead(m_out, chunk.data(), kReadChunk, outRead);
        } else {
            inPending = false;
            BOOL ok = GetOverlappedResult(m_in, &inRead, &n, FALSE);
            if (ok || GetLastError() == ERROR_MORE_DATA) inPending = startRead(m_in, ignored, sizeof ignored, inRead);
        }
    }
    DWORD n = 0;
    if (outPending) {
        CancelIoEx(m_out, &outRead);
        GetOverlappedResult(m_out, &outRead, &n, TRUE);
    }
    if (inPending) {
        CancelIoEx(m_in, &inRead);
        GetOverlappedResult(m_in, &inRead, &n, TRUE);
    }
    if (outRead.hEvent) CloseHandle(outRead.hEvent);
    if (inRead.hEvent) CloseHandle(inRead.hEvent);
}

// Messages of the printer to -in, one pipe message each, in order.
void Relay::printerToHost()
{
    PipeIo io;
    std::vector<uint8_t> message;
    while (m_printer->receive(message)) {
        if (io.write(m_in, message.data(), DWORD(message.size()), {m_serverStop, m_done}) != IoResult::Done) break;
    }
    SetEvent(m_done);
}

}  // namespace zylbridge
