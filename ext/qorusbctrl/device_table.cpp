/*
 * Maps handles 0-127 to open device connections and tracks each pipe handle with the source that
 * must close it, all under one mutex. A slot is open exactly when its connection is non-null.
 * Devices are named by their index in a fresh listing of every source, so open and handleOf relist
 * each time, and an index can name another device once devices come or go. Recording pipes in
 * m_pipes lets closePipe route each one to its own source and refuse any other value.
 */
#include "device_table.h"

namespace qorusb {

DeviceTable::DeviceTable(std::vector<std::unique_ptr<DeviceSource>> sources) : m_sources(std::move(sources)) {}

std::vector<DeviceTable::Listed> DeviceTable::list() const
{
    std::vector<Listed> all;
    for (const auto &source : m_sources)
        for (DeviceEntry &device : source->list()) all.push_back({source.get(), std::move(device)});
    return all;
}

const DeviceTable::Slot *DeviceTable::slot(int32_t handle) const
{
    if (handle < 0 || handle >= kMaxHandles) return nullptr;
    const Slot &s = m_slots[static_cast<size_t>(handle)];
    return s.connection ? &s : nullptr;
}

int DeviceTable::open(int32_t index)
{
    // Indexes are bounded by kMaxHandles as well, so only the first 128 listed devices can be
    // opened.
    if (index < 0 || index >= kMaxHandles) return -1;
    std::vector<Listed> devices = list();
    if (static_cast<size_t>(index) >= devices.size()) return -1;
    Listed &chosen = devices[static_cast<size_t>(index)];
    // Connect outside the lock: other threads' transfers and checks go on.
    std::unique_ptr<DeviceConnection> connection = chosen.source->open(chosen.device);
    if (!connection) return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lowest free slot becomes the handle.
    for (int handle = 0; handle < kMaxHandles; ++handle) {
        Slot &s = m_slots[static_cast<size_t>(handle)];
        if (s.connection) continue;
        s.device = std::move(chosen.device);
        s.source = chosen.source;
        s.connection = std::move(connection);
        return handle;
    }
    return -1;  // all handles in use; the connection closes here
}

bool DeviceTable::close(int32_t handle)
{
    // Declared before the lock guard, so it is destroyed after the guard: the connection closes
    // once the mutex is released.
    std::unique_ptr<DeviceConnection> closing;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!slot(handle)) return false;
    Slot &s = m_slots[static_cast<size_t>(handle)];
    closing = std::move(s.connection);
    // Resets the entry and source too, leaving the slot as a fresh one.
    s = Slot{};
    return true;
}

bool DeviceTable::entry(int32_t handle, DeviceEntry &out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Slot *s = slot(handle);
    if (!s) return false;
    out = s->device;
    return true;
}

intptr_t DeviceTable::deviceHandle(int32_t handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Slot *s = slot(handle);
    // The mutex is held so that close cannot destroy the connection during the call.
    return s ? s->connection->deviceHandle() : -1;
}

bool DeviceTable::attached(int32_t handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Slot *s = slot(handle);
    return s && s->connection->attached();
}

int32_t DeviceTable::handleOf(int32_t index) const
{
    if (index < 0 || index >= kMaxHandles) return -1;
    std::vector<Listed> devices = list();
    if (static_cast<size_t>(index) >= devices.size()) return -1;
    const Listed &wanted = devices[static_cast<size_t>(index)];
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int handle = 0; handle < kMaxHandles; ++handle) {
        const Slot *s = slot(handle);
        // Matching uses source and location, not serial, and only an attached connection counts,
        // so a handle to a removed or replaced device is not returned.
        if (s && s->source == wanted.source && s->device.location == wanted.device.location &&
            s->connection->attached())
            return handle;
    }
    return -1;
}

intptr_t DeviceTable::openPipe(int32_t handle, uint32_t pipeIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Slot *s = slot(handle);
    if (!s) return -1;
    // The connection is asked while the mutex is held, so other table calls wait until it returns.
    intptr_t pipe = s->connection->openPipe(pipeIndex);
    if (pipe == -1) return -1;
    try {
        m_pipes.emplace(pipe, s->source);
    } catch (...) {
        // If recording fails, the pipe is closed at once rather than returned without a record.
        s->source->closePipe(pipe);
        return -1;
    }
    return pipe;
}

bool DeviceTable::closePipe(intptr_t pipe)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pipes.find(pipe);
    if (it == m_pipes.end()) return false;
    const DeviceSource *source = it->second;
    m_pipes.erase(it);
    // Erased before closing, so the value cannot be closed a second time through this table.
    source->closePipe(pipe);
    return true;
}

bool DeviceTable::isPipe(intptr_t pipe) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pipes.count(pipe) != 0;
}

}  // namespace qorusb
