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
    : out_(out), in_(in), serverStop_(serverStop), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

Relay::~Relay()
{
    DisconnectNamedPipe(out_);
    DisconnectNamedPipe(in_);
    CloseHandle(out_);
    CloseHandle(in_);
    if (done_) CloseHandle(done_);
}

void Relay::run(int port)
{
    if (!done_) return;
    SOCKET socket = connectPrinter(port);
    if (socket == INVALID_SOCKET) return;  // the client's wait for kPaired fails
    printer_ = std::make_unique<PrinterLink>(socket);
    PipeIo io;
    const uint8_t paired = qorusb::pairing::kPaired;
    if (io.write(in_, &paired, 1, {serverStop_}, qorusb::pairing::kPairingTimeoutMs) != IoResult::Done) return;
    std::thread reader(&Relay::printerToHost, this);
    hostToPrinter();
    SetEvent(done_);
    printer_->shutdown();  // wakes the reader's receive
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
    bool outPending = outRead.hEvent && startRead(out_, chunk.data(), kReadChunk, outRead);
    bool inPending = inRead.hEvent && startRead(in_, ignored, sizeof ignored, inRead);
    while (outPending || inPending) {
        HANDLE handles[4] = {serverStop_, done_};
        DWORD count = 2;
        if (outPending) handles[count++] = outRead.hEvent;
        if (inPending) handles[count++] = inRead.hEvent;
        DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
        if (woken < WAIT_OBJECT_0 + 2 || woken >= WAIT_OBJECT_0 + count) break;
        HANDLE event = handles[woken - WAIT_OBJECT_0];
        DWORD n = 0;
        if (event == outRead.hEvent) {
            outPending = false;
            BOOL whole = GetOverlappedResult(out_, &outRead, &n, FALSE);
            if (!whole && GetLastError() != ERROR_MORE_DATA) continue;  // the client closed -out
            message.insert(message.end(), chunk.begin(), chunk.begin() + n);
            if (message.size() > zylframe::kMaxMessage) break;  // no transfer of this printer: give up the device
            if (whole) {
                if (!printer_->send(message.data(), message.size())) break;
                message.clear();
            }
            outPending = startRead(out_, chunk.data(), kReadChunk, outRead);
        } else {
            inPending = false;
            BOOL ok = GetOverlappedResult(in_, &inRead, &n, FALSE);
            if (ok || GetLastError() == ERROR_MORE_DATA) inPending = startRead(in_, ignored, sizeof ignored, inRead);
        }
    }
    DWORD n = 0;
    if (outPending) {
        CancelIoEx(out_, &outRead);
        GetOverlappedResult(out_, &outRead, &n, TRUE);
    }
    if (inPending) {
        CancelIoEx(in_, &inRead);
        GetOverlappedResult(in_, &inRead, &n, TRUE);
    }
    if (outRead.hEvent) CloseHandle(outRead.hEvent);
    if (inRead.hEvent) CloseHandle(inRead.hEvent);
}

// Messages of the printer to -in, one pipe message each, in order.
void Relay::printerToHost()
{
    PipeIo io;
    std::vector<uint8_t> message;
    while (printer_->receive(message)) {
        if (io.write(in_, message.data(), DWORD(message.size()), {serverStop_, done_}) != IoResult::Done) break;
    }
    SetEvent(done_);
}

}  // namespace zylbridge
