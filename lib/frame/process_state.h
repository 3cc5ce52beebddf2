#pragma once
// Process-wide state of the library: the thread slots (object table, thread
// table, slot count) and the release index. Written only under the global lock; the fields read
// without it (slot tables, flags) are atomics.

#include <atomic>
#include <cstdint>

namespace zyl {

class Zylusb;

inline constexpr int kMaxSlots = 100;
inline constexpr int32_t kFreeSlot = -1;

struct ProcessState {
    ProcessState();

    std::atomic<uint32_t> slotCount{1};
    std::atomic<Zylusb *> objects[kMaxSlots];
    std::atomic<int32_t> threads[kMaxSlots];
    // While the release closes the object of slot i it holds i + 1; else 0.
    std::atomic<uint32_t> releaseIndex{0};
};

// Created on first use and never destroyed (threads may outlive static destruction).
ProcessState &processState();

// The calling thread's slot, assigning a free one when it has none; with a
// slot count of 1 every thread shares slot 0. -1 when no slot is left.
int getThreadSlot();
// The calling thread's slot without assigning one (slot 0 when the count is 1), or -1.
int findThreadSlot();

}  // namespace zyl
