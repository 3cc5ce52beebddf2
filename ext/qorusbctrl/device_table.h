// The process's open devices: handles 0-127, each one connection, and the
// pipe handles handed out for them. Only pipe handles handed out here are
// ever closed through ClosePipe. Thread-safe.
#pragma once

#include "device_source.h"

#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <vector>

namespace qorusb {

class DeviceTable {
public:
    static constexpr int kMaxHandles = 128;

    explicit DeviceTable(std::vector<std::unique_ptr<DeviceSource>> sources);

    struct Listed {
        const DeviceSource *source;
        DeviceEntry device;
    };
    // All devices of all sources, source by source; the index of a device is
    // its position here.
    std::vector<Listed> list() const;

    int open(int32_t index);
    bool close(int32_t handle);
    // Copies the entry of an open handle; false when it is not open.
    bool entry(int32_t handle, DeviceEntry &out) const;
    intptr_t deviceHandle(int32_t handle) const;
    bool attached(int32_t handle) const;
    int32_t handleOf(int32_t index) const;

    intptr_t openPipe(int32_t handle, uint32_t pipeIndex);
    bool closePipe(intptr_t pipe);
    bool isPipe(intptr_t pipe) const;

private:
    struct Slot {
        DeviceEntry device;
        const DeviceSource *source = nullptr;
        std::unique_ptr<DeviceConnection> connection;
    };
    const Slot *slot(int32_t handle) const;  // null unless open; caller holds mutex_

    std::vector<std::unique_ptr<DeviceSource>> m_sources;
    mutable std::mutex m_mutex;
    std::array<Slot, kMaxHandles> m_slots;
    std::map<intptr_t, const DeviceSource *> m_pipes;  // each pipe and the source that closes it
};

}  // namespace qorusb
