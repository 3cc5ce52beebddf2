// UsbSend: worker writes bounded by the build's write time-out, and direct
// writes on the caller's thread.
//
// A worker writes from a copy of the packet that belongs to its transfer
// alone, and waits on the pipe together with the transfer's cancel signal.
// When the wait runs out the caller signals it, so an abandoned worker
// gives up without writing and never touches a later transfer.

#include "transport/usb_send.h"

#include <memory>
#include <mutex>
#include <vector>

#include "transport/build_setting.h"
#include "transport/pipe_health.h"
#include "transport/result.h"
#include "log/log.h"
#include "platform/platform.h"

namespace zyl {

namespace {

struct WriteTransfer {
    std::vector<uint8_t> bytes;
    platform::CancelToken cancel;
    uint32_t written = 0;
    bool done = false;
};

int finish(int ok, uint32_t written, uint32_t *rWritten, uint16_t *rResult)
{
    if (rWritten != nullptr)
        *rWritten = ok ? written : 0;
    setResult(rResult, ok ? 0 : ZYLUSB_USB_ERROR);
    return ok;
}

int directWrite(intptr_t pipe, const uint8_t *bytes, uint32_t length, bool logIt, uint32_t *rWritten,
                uint16_t *rResult)
{
    const long n = (bytes == nullptr || length == 0) ? -1 : platform::pipeWrite(pipe, bytes, length, nullptr);
    if (n <= 0)
        return finish(0, 0, rWritten, rResult);
    if (logIt)
        writeSendLog(bytes, static_cast<uint32_t>(n));
    return finish(1, static_cast<uint32_t>(n), rWritten, rResult);
}

}  // namespace

UsbSend::UsbSend(LinkState &owner) : m_owner(owner) {}

UsbSend::~UsbSend() = default;

int UsbSend::send(const uint8_t *packet, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    std::lock_guard<std::recursive_mutex> lock(platform::globalLock());

    auto transfer = std::make_shared<WriteTransfer>();
    if (packet != nullptr)
        transfer->bytes.assign(packet, packet + length);
    writeSendLog(packet, packet != nullptr ? length : 0);
    const intptr_t pipe = m_owner.writeHandle;
    writeLogLine(kLogData, "[UsbSend::m_hHandleWrite]", static_cast<int32_t>(pipe), 0);

    platform::TimedThread worker;
    const bool started = transfer->cancel.valid() && worker.start([transfer, pipe] {
        const long n = transfer->bytes.empty()
                           ? -1
                           : platform::pipeWrite(pipe, transfer->bytes.data(), transfer->bytes.size(), &transfer->cancel);
        transfer->written = n > 0 ? static_cast<uint32_t>(n) : 0;
        transfer->done = n > 0;
    });
    writeLogLine(kLogData, "[UsbSend::_beginthreadex handle]", worker.handleValue(), 0);

    const platform::ThreadWait wait =
        started ? worker.waitFor(buildSetting().sendTimeoutMs) : platform::ThreadWait::Failed;
    switch (wait) {
    case platform::ThreadWait::Ended:
        writeLogLine(kLogPlain, "[UsbSend::WaitForSingleObject] WAIT_OBJECT_0...", 0, 0);
        break;
    case platform::ThreadWait::TimedOut:
        transfer->cancel.signal();
        pipeHealth().writePipeDead.store(1);
        writeLogLine(kLogPlain, "[UsbSend::WaitForSingleObject] WAIT_TIMEOUT...", 0, 0);
        break;
    case platform::ThreadWait::Failed:
        writeLogLine(kLogPlain, "[UsbSend::WaitForSingleObject] kRESULT_Unknow", 0, 0);
        break;
    }
    const bool ok = wait == platform::ThreadWait::Ended && transfer->done;
    return finish(ok ? 1 : 0, ok ? transfer->written : 0, rWritten, rResult);
}

int UsbSend::sendDirect(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return directWrite(m_owner.writeHandle, bytes, length, true, rWritten, rResult);
}

int UsbSend::sendData(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return directWrite(m_owner.writeHandle, bytes, length, false, rWritten, rResult);
}

}  // namespace zyl
