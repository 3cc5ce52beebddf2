// Table of shared objects named by small nonzero 32-bit references, as the
// colour library hands them to its callers. A reference carries a slot and a
// generation, so a reference that was closed (or never given out) is refused
// instead of reaching whatever took its slot later.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qorcm {

template <class T>
class HandleTable {
public:
    // A new reference for `item`, or 0 when the table is full.
    uint32_t add(std::shared_ptr<T> item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t index = 0;
        while (index < m_slots.size() && m_slots[index].item) ++index;
        if (index >= kMaxSlots) return 0;
        if (index == m_slots.size()) m_slots.emplace_back();
        Slot &slot = m_slots[index];
        slot.generation = static_cast<uint16_t>(slot.generation % kMaxGeneration + 1);
        slot.item = std::move(item);
        return (uint32_t{slot.generation} << 16) | static_cast<uint32_t>(index + 1);
    }

    // The object named by `ref`, or null. The caller's copy keeps it alive even
    // if another thread removes it meanwhile.
    std::shared_ptr<T> get(uint32_t ref) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Slot *slot = find(ref);
        return slot ? slot->item : nullptr;
    }

    // Takes the object out of the table; null when `ref` names nothing.
    std::shared_ptr<T> remove(uint32_t ref)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Slot *slot = const_cast<Slot *>(find(ref));
        if (!slot) return nullptr;
        return std::move(slot->item);
    }

private:
    static constexpr size_t kMaxSlots = 0xFFFF;
    static constexpr uint16_t kMaxGeneration = 0x7FFF;  // keeps references positive as intptr_t on 32-bit

    struct Slot {
        std::shared_ptr<T> item;
        uint16_t generation = 0;
    };

    const Slot *find(uint32_t ref) const
    {
        size_t index = (ref & 0xFFFF);
        if (index == 0 || index > m_slots.size()) return nullptr;
        const Slot &slot = m_slots[index - 1];
        if (!slot.item || slot.generation != (ref >> 16)) return nullptr;
        return &slot;
    }

    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
};

}  // namespace qorcm
