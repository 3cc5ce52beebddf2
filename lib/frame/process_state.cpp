// Process-wide state and thread slots.

#include "frame/process_state.h"

#include <cstring>

#include "platform/platform.h"

namespace zyl {

ProcessState::ProcessState()
{
    for (int i = 0; i < kMaxSlots; ++i) {
        objects[i].store(nullptr);
        threads[i].store(kFreeSlot);
    }
}

ProcessState &processState()
{
    static ProcessState *state = new ProcessState;
    return *state;
}

namespace {

// The calling thread's slot among the first slotCount; with claim, a free
// one is taken when it holds none. Failing that, slot 0 when the count is 1,
// or -1.
int threadSlot(bool claim)
{
    ProcessState &ps = processState();
    const int32_t id = platform::currentThreadId();
    const uint32_t count = ps.slotCount.load();
    for (uint32_t i = 0; i < count && i < kMaxSlots; ++i)
        if (ps.threads[i].load() == id) return static_cast<int>(i);
    if (claim) {
        for (uint32_t i = 0; i < count && i < kMaxSlots; ++i) {
            int32_t expected = kFreeSlot;
            if (ps.threads[i].compare_exchange_strong(expected, id)) return static_cast<int>(i);
        }
    }
    return count == 1 ? 0 : -1;
}

}  // namespace

int findThreadSlot()
{
    return threadSlot(false);
}

int getThreadSlot()
{
    return threadSlot(true);
}

}  // namespace zyl
