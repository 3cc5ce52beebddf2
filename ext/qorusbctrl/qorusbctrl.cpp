// The entry points of the device-access library over one process-wide
// device table. Devices come from the sources of the platform: the socket
// directory on Linux, the registered named-pipe printers on Windows.
#include "qorusbctrl.h"

#include "device_path.h"
#include "device_table.h"

#include <cstring>

namespace qorusb {
namespace {

DeviceTable &table()
{
    // Built on first use and never destroyed: an SDK thread may still call in
    // while the process exits.
    static DeviceTable *devices = new DeviceTable(platformSources());
    return *devices;
}

constexpr uint32_t kWritePipe = 0;
constexpr uint32_t kReadPipe = 1;

}  // namespace
}  // namespace qorusb

using namespace qorusb;

extern "C" {

int32_t QORUSB_CALL QorUsb_Open(int32_t index)
{
    try {
        return table().open(index);
    } catch (...) {
        return -1;
    }
}

int32_t QORUSB_CALL QorUsb_OpenEx(int32_t index, int32_t /*flags*/)
{
    return QorUsb_Open(index);
}

int32_t QORUSB_CALL QorUsb_Close(int32_t handle)
{
    return table().close(handle) ? 1 : 0;
}

intptr_t QORUSB_CALL QorUsb_GetDeviceHandle(int32_t handle)
{
    return table().deviceHandle(handle);
}

int32_t QORUSB_CALL QorUsb_GetDeviceName(int32_t handle, char path[260])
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

intptr_t QORUSB_CALL QorUsb_GetPipeHandle(int32_t handle, int32_t interfaceIndex, uint32_t pipeIndex, int32_t /*flags*/)
{
    if (interfaceIndex != 0 || (pipeIndex != kWritePipe && pipeIndex != kReadPipe)) return -1;
    try {
        return table().openPipe(handle, pipeIndex);
    } catch (...) {
        return -1;
    }
}

int32_t QORUSB_CALL QorUsb_ClosePipe(intptr_t pipe)
{
    return table().closePipe(pipe) ? 1 : 0;
}

int32_t QORUSB_CALL QorUsb_AbortPipe(intptr_t /*pipe*/)
{
    return 0;
}

int32_t QORUSB_CALL QorUsb_ResetPipe(intptr_t pipe)
{
    return table().isPipe(pipe) ? 1 : 0;
}

int32_t QORUSB_CALL QorUsb_CheckDeviceName(int32_t index)
{
    try {
        return table().handleOf(index);
    } catch (...) {
        return -1;
    }
}

int32_t QORUSB_CALL QorUsb_CheckDevice(int32_t handle)
{
    return table().attached(handle) ? 1 : 0;
}

int32_t QORUSB_CALL QorUsb_ResetDevice(int32_t /*handle*/)
{
    return 0;
}

int32_t QORUSB_CALL QorUsb_GetDeviceIDString(int32_t handle, char *buffer, uint32_t *length)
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
