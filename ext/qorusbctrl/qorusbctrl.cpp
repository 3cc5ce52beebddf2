// The entry points of the device-access library over one process-wide
// device table. Devices come from the socket directory; further sources
// (a libusb broker) are added to the list below.
#include "qorusbctrl.h"

#include "device_path.h"
#include "device_table.h"
#include "socket_device_source.h"

#include <cstring>

namespace qorusb {
namespace {

DeviceTable &table()
{
    // Built on first use and never destroyed: an SDK thread may still call in
    // while the process exits.
    static DeviceTable *devices = [] {
        std::vector<std::unique_ptr<DeviceSource>> sources;
        sources.push_back(std::make_unique<SocketDeviceSource>());
        return new DeviceTable(std::move(sources));
    }();
    return *devices;
}

constexpr uint32_t kWritePipe = 0;
constexpr uint32_t kReadPipe = 1;

}  // namespace
}  // namespace qorusb

using namespace qorusb;

extern "C" {

int32_t QorUsb_Open(int32_t index)
{
    try {
        return table().open(index);
    } catch (...) {
        return -1;
    }
}

int32_t QorUsb_OpenEx(int32_t index, int32_t /*flags*/)
{
    return QorUsb_Open(index);
}

int32_t QorUsb_Close(int32_t handle)
{
    return table().close(handle) ? 1 : 0;
}

intptr_t QorUsb_GetDeviceHandle(int32_t handle)
{
    return table().connectionDescriptor(handle);
}

int32_t QorUsb_GetDeviceName(int32_t handle, char path[260])
{
    if (!path) return 0;
    try {
        DeviceEntry device;
        if (!table().entry(handle, device)) return 0;
        std::string text = devicePath(device);
        if (text.size() >= QORUSB_PATH_SIZE) return 0;
        std::memcpy(path, text.c_str(), text.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}

intptr_t QorUsb_GetPipeHandle(int32_t handle, int32_t interfaceIndex, uint32_t pipeIndex, int32_t /*flags*/)
{
    // Both pipes are descriptors of the one connection; the index only tells
    // which direction the caller will use it for.
    if (interfaceIndex != 0 || (pipeIndex != kWritePipe && pipeIndex != kReadPipe)) return -1;
    return table().openPipe(handle);
}

int32_t QorUsb_ClosePipe(intptr_t pipe)
{
    return table().closePipe(pipe) ? 1 : 0;
}

int32_t QorUsb_AbortPipe(intptr_t /*pipe*/)
{
    return 0;
}

int32_t QorUsb_ResetPipe(intptr_t pipe)
{
    return table().isPipe(pipe) ? 1 : 0;
}

int32_t QorUsb_CheckDeviceName(int32_t index)
{
    try {
        return table().handleOf(index);
    } catch (...) {
        return -1;
    }
}

int32_t QorUsb_CheckDevice(int32_t handle)
{
    return table().attached(handle) ? 1 : 0;
}

int32_t QorUsb_ResetDevice(int32_t /*handle*/)
{
    return 0;
}

int32_t QorUsb_GetDeviceIDString(int32_t handle, char *buffer, uint32_t *length)
{
    if (!length) return 0;
    try {
        DeviceEntry device;
        if (!table().entry(handle, device)) return 0;
        std::string text = deviceIdString(device);
        if (!buffer || *length < text.size() + 1) {
            *length = static_cast<uint32_t>(text.size() + 1);
            return 0;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        *length = static_cast<uint32_t>(text.size());
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
