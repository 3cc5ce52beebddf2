// UsbRecv: worker reads bounded by the build's read time-out, direct reads
// and the block readers of tone curves and the debug log.
//
// A worker read goes into the buffer of the transfer record; an answer that
// comes within a short wait is read on the caller's thread, a slower one by
// the object's receive worker, which waits on the pipe together with the
// record's cancel signal; at a time-out the caller signals it and abandons
// the worker, so the late worker never takes a later transfer's answer and
// never writes into the caller's memory; the next read gets a fresh worker.
// No copy runs past the destination: a transfer longer than destSize fails
// with 2600.

#include "transport/usb_recv.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "log/log.h"
#include "platform/platform.h"
#include "transport/build_setting.h"
#include "transport/pipe_health.h"
#include "transport/result.h"
#include "transport/transfer_worker.h"

namespace zyl {

namespace {
constexpr uint32_t kWorkerReadSize = 300;
}  // namespace

// The receive worker's transfer record: one read of at most 300 bytes. The
// caller sets the pipe before the handoff and copies the bytes out after the
// worker's end; an abandoned worker keeps its record to itself.
struct ReadTransfer {
    uint8_t buffer[kWorkerReadSize] = {};  // buffer
    intptr_t pipe = -1;
    platform::CancelToken cancel;
    uint32_t received = 0;  // received
    bool done = false;      // done

    void run() { runFor(-1); }
    bool runFor(int ms)
    {
        const long n = platform::pipeRead(pipe, buffer, sizeof buffer, &cancel, ms);
        if (n == platform::kPipeNotReady) return false;
        done = n > 0;
        if (done) received = static_cast<uint32_t>(n);
        return true;
    }
};

namespace {

void store(uint32_t *rLen, uint32_t len, uint16_t *rResult, uint16_t code)
{
    if (rLen != nullptr) *rLen = len;
    setResult(rResult, code);
}

// One direct read of at most the direct-read size; -1 on failure.
long directRead(const LinkState &owner, uint8_t (&buffer)[kDirectReadSize])
{
    const uint32_t size = owner.directReadSize < kDirectReadSize ? owner.directReadSize : kDirectReadSize;
    return platform::pipeRead(owner.m_hHandleRead, buffer, size, nullptr);
}

// A block of a direct read: headerSize bytes, the byte at lengthIndex
// announcing the payload length, then the payload.
int receiveBlock(const LinkState &owner, uint32_t headerSize, uint32_t lengthIndex, uint8_t *dest, uint32_t destSize,
                 uint32_t *rLen, uint16_t *rResult)
{
    uint8_t buffer[kDirectReadSize];
    const long n = directRead(owner, buffer);
    if (n < 0) {
        store(rLen, 0, rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    const uint32_t count = static_cast<uint32_t>(n);
    writeReceiveLog(buffer, count);
    if (count < headerSize || count - headerSize > destSize || (dest == nullptr && count > headerSize)) {
        // No header to read, or more payload than the destination holds.
        store(rLen, 0, rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    const uint32_t payload = count - headerSize;
    if (payload > 0) std::memcpy(dest, buffer + headerSize, payload);
    store(rLen, payload, rResult, buffer[lengthIndex] == payload ? 0 : ZYLUSB_USB_ERROR);
    return 1;
}

}  // namespace

UsbRecv::UsbRecv(LinkState &owner) : m_owner(owner), m_worker(TransferWorker<ReadTransfer>::make()) {}

UsbRecv::~UsbRecv() = default;

int UsbRecv::Receive(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    std::lock_guard<platform::GlobalLock> lock(platform::globalLock());

    const intptr_t pipe = m_owner.m_hHandleRead;
    ReadTransfer *transfer = m_worker ? m_worker->prepare() : nullptr;
    if (transfer != nullptr) transfer->pipe = pipe;
    writeLogLine(kLogData, "[UsbRecv::m_hHandleRead]", static_cast<int32_t>(pipe), 0);
    writeLogLine(kLogData, "[UsbRecv::_beginthreadex handle]", m_worker ? m_worker->handleValue() : 0, 0);

    const platform::ThreadWait wait =
        transfer != nullptr ? m_worker->transfer(buildSetting().receiveTimeoutMs) : platform::ThreadWait::Failed;
    switch (wait) {
    case platform::ThreadWait::Ended:
        writeLogLine(kLogPlain, "[UsbRecv::WaitForSingleObject] WAIT_OBJECT_0...", 0, 0);
        break;
    case platform::ThreadWait::TimedOut:
        pipeHealth().readPipeDead.store(1);
        writeLogLine(kLogPlain, "[UsbRecv::WaitForSingleObject] WAIT_TIMEOUT...", 0, 0);
        break;
    case platform::ThreadWait::Failed:
        writeLogLine(kLogPlain, "[UsbRecv::WaitForSingleObject] kRESULT_Unknow", 0, 0);
        break;
    }

    // After a time-out the record went with the abandoned worker: only an
    // ended transfer's record is read.
    uint32_t length = 0;
    int ok = 0;
    if (wait == platform::ThreadWait::Ended && transfer->done && dest != nullptr && transfer->received <= destSize) {
        std::memcpy(dest, transfer->buffer, transfer->received);
        length = transfer->received;
        ok = 1;
    }
    store(rLen, length, rResult, ok ? 0 : ZYLUSB_USB_ERROR);
    if (pipeHealth().readPipeDead.load() == 0) writeReceiveLog(dest, length);
    return ok;
}

int UsbRecv::ReceiveDirect(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    uint8_t buffer[kDirectReadSize];
    const long n = directRead(m_owner, buffer);
    const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
    if (n < 0 || count > destSize || (dest == nullptr && count > 0)) {
        store(rLen, 0, rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    if (count > 0) std::memcpy(dest, buffer, count);
    writeReceiveLog(buffer, count);
    store(rLen, count, rResult, 0);
    return 1;
}

int UsbRecv::ReceiveToneCurveBlock(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    return receiveBlock(m_owner, 2, 1, dest, destSize, rLen, rResult);
}

int UsbRecv::ReceiveLogBlock(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    return receiveBlock(m_owner, 1, 0, dest, destSize, rLen, rResult);
}

}  // namespace zyl
