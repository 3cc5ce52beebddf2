// The exports that manage the thread slots and the objects: MakeThread,
// open, openDownload, close, ReleaseThread and AttachThreadCount.

#include <new>

#include "exports/call_frame.h"
#include "frame/device_watch.h"
#include "frame/process_state.h"
#include "frame/zylusb_object.h"
#include "platform/platform.h"
#include "transport/pipe_health.h"
#include "transport/result.h"
#include <zylusb.h>

using namespace zyl;

namespace {

// Pause at the start of every ReleaseThread call, including the calls made from openAll after a
// failed open and from zylusb_close when the last thread leaves.
constexpr uint32_t kReleaseWaitMs = 50;

// Creates the object of a slot when missing; null when it cannot be created.
Zylusb *objectOfSlot(int slot)
{
    ProcessState &ps = processState();
    Zylusb *z = ps.objects[slot].load();
    if (z == nullptr) {
        // With nothrow a failed allocation gives null instead of throwing; that null is stored
        // back, so the slot stays empty and a later call tries the allocation again.
        z = new (std::nothrow) Zylusb;
        ps.objects[slot].store(z);
    }
    return z;
}

// Opens the first slotCount objects in slot order through openStep and stops at the first failure,
// then calls zylusb_ReleaseThread, which frees nothing while any thread still holds a slot. On
// success it claims a thread slot for the caller and starts the device watch; the watch is started
// even when no slot could be claimed.
template <typename OpenStep>
ZYLUSB_BOOL openAll(Frame &f, bool setPipeDeadOn2600, OpenStep openStep)
{
    ProcessState &ps = processState();
    int result = 1;
    // Also bounded by kMaxSlots, so a slotCount above it never indexes past the arrays.
    for (uint32_t i = 0; i < ps.slotCount.load() && i < kMaxSlots; ++i) {
        Zylusb *z = objectOfSlot(static_cast<int>(i));
        if (z != nullptr) {
            // The step gets the frame's code pointer, so the code it writes is the one the check
            // below reads through codeValue().
            result = openStep(*z, f.code());
        } else {
            result = 0;
            f.setCode(ZYLUSB_MEMORY_FULL);
        }
        if (!result) {
            // Only zylusb_open passes true; a ZYLUSB_USB_ERROR then marks both pipes dead, while
            // openDownload leaves the flags unchanged.
            if (setPipeDeadOn2600 && f.codeValue() == ZYLUSB_USB_ERROR) {
                pipeHealth().writePipeDead.store(1);
                pipeHealth().readPipeDead.store(1);
            }
            uint16_t own = 0;
            // A local code, so the release's own result does not replace the open's error in the
            // frame.
            zylusb_ReleaseThread(&own);
            break;
        }
    }
    if (result) {
        // getThreadSlot returns the caller's slot, claims a free one, or falls back to slot 0 when
        // slotCount is 1; it gives -1 only when every slot is taken by others.
        if (getThreadSlot() == -1) {
            f.setCode(ZYLUSB_NO_THREAD_SLOT);
            result = 0;
        }
        startDeviceWatch();
    }
    return result;
}

}  // namespace

ZYLUSB_BOOL zylusb_MakeThread(uint32_t maxCountArg)
{
    // Only the low 16 bits count, so 0x10003 becomes 3.
    const uint16_t maxCount = static_cast<uint16_t>(maxCountArg & 0xFFFF);
    Frame f(ExportId::zylusb_MakeThread, nullptr);
    f.startFormat(maxCount);
    ProcessState &ps = processState();
    int result = 0;
    // The count can only grow. With slotCount 2, MakeThread(1) fails, and MakeThread(2) returns 1
    // without opening anything when both objects exist.
    if (maxCount >= ps.slotCount.load() && maxCount <= kMaxSlots) {
        // Stored before any open, so a failed open still leaves the raised count and keeps the
        // objects made so far.
        ps.slotCount.store(maxCount);
        result = 1;
        for (uint32_t i = 0; i < maxCount; ++i) {
            if (ps.objects[i].load() != nullptr) continue;
            result = 0;
            Zylusb *z = objectOfSlot(static_cast<int>(i));
            if (z != nullptr) {
                uint16_t own = 0;
                // The open's code goes to a local and is dropped; the caller sees only the 0 or 1
                // result.
                result = z->open(&own);
            }
            if (!result) break;
        }
    }
    f.end();
    return result;
}

ZYLUSB_BOOL zylusb_open(uint16_t *rResult)
{
    Frame f(ExportId::zylusb_open, rResult);
    f.start();
    const ZYLUSB_BOOL result = openAll(f, true, [](Zylusb &z, uint16_t *code) { return z.open(code); });
    f.end();
    return result;
}

ZYLUSB_BOOL zylusb_openDownload(int32_t downloadParam, uint16_t *rResult)
{
    Frame f(ExportId::zylusb_openDownload, rResult);
    f.start();
    const ZYLUSB_BOOL result =
        openAll(f, false, [downloadParam](Zylusb &z, uint16_t *code) { return z.openDownload(downloadParam, code); });
    f.end();
    return result;
}

ZYLUSB_BOOL zylusb_ReleaseThread(uint16_t *rResult)
{
    Frame f(ExportId::zylusb_ReleaseThread, rResult);
    f.start();
    platform::sleepMilliseconds(kReleaseWaitMs);
    ProcessState &ps = processState();
    const uint32_t count = ps.slotCount.load();
    bool held = false;
    // A thread id in any of the first slotCount slots blocks the release, even the caller's own,
    // and then nothing is freed.
    for (uint32_t i = 0; i < count && i < kMaxSlots; ++i) held = held || ps.threads[i].load() != kFreeSlot;
    if (held) {
        f.setCode(ZYLUSB_USED_BY_ANOTHER_THREAD);
    } else {
        for (uint32_t i = 0; i < count && i < kMaxSlots; ++i) {
            Zylusb *z = ps.objects[i].load();
            if (z == nullptr) continue;
            // i + 1, so that slot 0 also reads as nonzero while its object is closed and deleted;
            // zero is stored again after the loop.
            ps.releaseIndex.store(i + 1);
            z->close();
            delete z;
            ps.objects[i].store(nullptr);
            ps.threads[i].store(kFreeSlot);
        }
        // Back to one slot, which MakeThread can raise again.
        ps.slotCount.store(1);
        ps.releaseIndex.store(0);
        f.setCode(0);
    }
    f.end();
    // 1 only when the frame's code is 0, which only the release branch sets.
    return f.codeValue() == 0 ? 1 : 0;
}

void zylusb_close(void)
{
    Frame f(ExportId::zylusb_close, nullptr);
    f.start();
    ProcessState &ps = processState();
    const int32_t id = platform::currentThreadId();
    // Clears every slot holding the caller's id across all kMaxSlots, not only the first
    // slotCount.
    for (int i = 0; i < kMaxSlots; ++i)
        if (ps.threads[i].load() == id) ps.threads[i].store(kFreeSlot);
    int held = 0;
    for (int i = 0; i < kMaxSlots; ++i) held += ps.threads[i].load() != kFreeSlot ? 1 : 0;
    // The last thread out releases all objects and stops the watch; with no slot held, the release
    // check cannot refuse.
    if (held == 0) {
        uint16_t own = 0;
        zylusb_ReleaseThread(&own);
        stopDeviceWatch();
    }
    f.end();
}

ZYLUSB_BOOL zylusb_AttachThreadCount(uint16_t *rCount, uint16_t *rMaxCount)
{
    Frame f(ExportId::zylusb_AttachThreadCount, nullptr);
    f.start();
    ProcessState &ps = processState();
    uint16_t count = 0;
    // Counts held slots across all kMaxSlots, so slots beyond slotCount are counted too.
    for (int i = 0; i < kMaxSlots; ++i) count += ps.threads[i].load() != kFreeSlot ? 1 : 0;
    const uint16_t maxCount = static_cast<uint16_t>(ps.slotCount.load());
    if (rCount != nullptr) *rCount = count;
    if (rMaxCount != nullptr) *rMaxCount = maxCount;
    f.endFormat(count, maxCount);
    // Always 1; a null rCount or rMaxCount is simply not written.
    return 1;
}
