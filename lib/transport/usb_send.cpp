// UsbSend: worker writes bounded by the build's write time-out, and direct
// writes on the caller's thread.
//
// A worker write goes from a copy of the packet in the transfer record; a
// socket with room takes it at once on the caller's thread. Only a write
// that has to wait for room moves to the object's send worker, which waits
// on the pipe together with the record's cancel signal. When a wait runs out
// the caller signals it and abandons the worker, so the late worker gives up
// without writing and never touches a later transfer; the next write gets a
// fresh worker.

#include "transport/usb_send.h"

#include <memory>
#include <mutex>
#include <vector>

#include "log/log.h"
#include "platform/platform.h"
#include "transport/build_setting.h"
#include "transport/pipe_health.h"
#include "transport/result.h"
#include "transport/transfer_worker.h"

namespace zyl {

// The send worker's transfer record: what the worker is to write and what it
// wrote. The caller fills it before the handoff and reads it after the
// worker's end; an abandoned worker keeps its record to itself.
struct WriteTransfer {
    std::vector<uint8_t> bytes;  // buffer, length
    intptr_t pipe = -1;
    platform::CancelToken cancel;
    uint32_t written = 0;  // written
    bool done = false;     // done

    void run() { runFor(-1); }
    bool runFor(int ms)
    {
        const long n = bytes.empty() ? -1 : platform::pipeWrite(pipe, bytes.data(), bytes.size(), &cancel, ms);
        if (n == platform::kPipeNotReady) return false;
        written = n > 0 ? static_cast<uint32_t>(n) : 0;
        done = n > 0;
        return true;
    }
};

namespace {

int finish(int ok, uint32_t written, uint32_t *rWritten, uint16_t *rResult)
{
    if (rWritten != nullptr) *rWritten = ok ? written : 0;
    setResult(rResult, ok ? 0 : ZYLUSB_USB_ERROR);
    return ok;
}

int directWrite(intptr_t pipe, const uint8_t *bytes, uint32_t length, bool logIt, uint32_t *rWritten, uint16_t *rResult)
{
    const long n = (bytes == nullptr || length == 0) ? -1 : platform::pipeWrite(pipe, bytes, length, nullptr);
    if (n <= 0) return finish(0, 0, rWritten, rResult);
    if (logIt) writeSendLog(bytes, static_cast<uint32_t>(n));
    return finish(1, static_cast<uint32_t>(n), rWritten, rResult);
}

}  // namespace

UsbSend::UsbSend(LinkState &owner) : m_owner(owner), m_worker(TransferWorker<WriteTransfer>::make()) {}

UsbSend::~UsbSend() = default;

int UsbSend::Send(const uint8_t *packet, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    std::lock_guard<platform::GlobalLock> lock(platform::globalLock());

    WriteTransfer *transfer = m_worker ? m_worker->prepare() : nullptr;
    if (transfer != nullptr) {
        if (packet != nullptr)
            transfer->bytes.assign(packet, packet + length);
        else
            transfer->bytes.clear();
        transfer->pipe = m_owner.m_hHandleWrite;
    }
    writeSendLog(packet, packet != nullptr ? length : 0);
    writeLogLine(kLogData, "[UsbSend::m_hHandleWrite]", static_cast<int32_t>(m_owner.m_hHandleWrite), 0);

    writeLogLine(kLogData, "[UsbSend::_beginthreadex handle]", m_worker ? m_worker->handleValue() : 0, 0);

    const platform::ThreadWait wait =
        transfer != nullptr ? m_worker->transfer(buildSetting().sendTimeoutMs) : platform::ThreadWait::Failed;
    switch (wait) {
    case platform::ThreadWait::Ended:
        writeLogLine(kLogPlain, "[UsbSend::WaitForSingleObject] WAIT_OBJECT_0...", 0, 0);
        break;
    case platform::ThreadWait::TimedOut:
        pipeHealth().writePipeDead.store(1);
        writeLogLine(kLogPlain, "[UsbSend::WaitForSingleObject] WAIT_TIMEOUT...", 0, 0);
        break;
    case platform::ThreadWait::Failed:
        writeLogLine(kLogPlain, "[UsbSend::WaitForSingleObject] kRESULT_Unknow", 0, 0);
        break;
    }
    // After a time-out the record went with the abandoned worker: only an
    // ended transfer's record is read.
    const bool ok = wait == platform::ThreadWait::Ended && transfer->done;
    return finish(ok ? 1 : 0, ok ? transfer->written : 0, rWritten, rResult);
}

int UsbSend::SendDirect(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return directWrite(m_owner.m_hHandleWrite, bytes, length, true, rWritten, rResult);
}

int UsbSend::SendData(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return directWrite(m_owner.m_hHandleWrite, bytes, length, false, rWritten, rResult);
}

}  // namespace zyl
