#pragma once
// The link state of a printer object: the device-access binding, the
// selected printer and its pipes. The transport reads it; the print and
// maintenance parts extend it into the object's whole device state
// (print/device_state.h). Initial values follow the object's field table;
// a field named otherwise there carries that name in its comment.

#include <cstddef>
#include <cstdint>

#include "platform/calling_convention.h"

namespace zyl {

// Device-access library binding: 13 entry points resolved by name, in the
// Windows API calling convention on 32-bit Windows.
struct DeviceBinding {
    using OpenFn = int32_t(ZYL_WINAPI *)(int32_t index);
    using OpenExFn = int32_t(ZYL_WINAPI *)(int32_t index, int32_t flags);
    using CloseFn = int32_t(ZYL_WINAPI *)(int32_t handle);
    using GetDeviceHandleFn = intptr_t(ZYL_WINAPI *)(int32_t handle);
    using GetDeviceNameFn = int32_t(ZYL_WINAPI *)(int32_t handle, char *path);
    using GetPipeHandleFn = intptr_t(ZYL_WINAPI *)(int32_t handle, int32_t interfaceIndex, uint32_t pipeIndex,
                                                   int32_t flags);
    using PipeFn = int32_t(ZYL_WINAPI *)(intptr_t pipe);
    using CheckDeviceNameFn = int32_t(ZYL_WINAPI *)(int32_t index);
    using CheckDeviceFn = int32_t(ZYL_WINAPI *)(int32_t handle);
    using ResetDeviceFn = int32_t(ZYL_WINAPI *)(int32_t handle);
    using GetDeviceIDStringFn = int32_t(ZYL_WINAPI *)(int32_t handle, char *buffer, uint32_t *length);

    void *module = nullptr;
    int32_t loaded = 0;
    OpenFn QorUsb_Open = nullptr;
    OpenExFn QorUsb_OpenEx = nullptr;
    CloseFn QorUsb_Close = nullptr;
    GetDeviceHandleFn QorUsb_GetDeviceHandle = nullptr;
    GetDeviceNameFn QorUsb_GetDeviceName = nullptr;
    GetPipeHandleFn QorUsb_GetPipeHandle = nullptr;
    PipeFn QorUsb_ClosePipe = nullptr;
    PipeFn QorUsb_AbortPipe = nullptr;
    PipeFn QorUsb_ResetPipe = nullptr;
    CheckDeviceNameFn QorUsb_CheckDeviceName = nullptr;
    CheckDeviceFn QorUsb_CheckDevice = nullptr;
    ResetDeviceFn QorUsb_ResetDevice = nullptr;
    GetDeviceIDStringFn QorUsb_GetDeviceIDString = nullptr;
    uint8_t reserved[32] = {};
};

inline constexpr uint32_t kDirectReadSize = 512;
inline constexpr uint8_t kNoPrinter = 255;

struct LinkState {
    DeviceBinding usbCtrl;  // m_tUsbCtrl
    uint8_t writePipeIndex = 0;
    uint8_t readPipeIndex = 0;
    uint32_t directReadSize = kDirectReadSize;
    intptr_t writeHandle = -1;                                               // m_hHandleWrite
    intptr_t readHandle = -1;                                                // m_hHandleRead
    uint8_t selectedPrinter = kNoPrinter;                                    // m_bySelectPrinter
    uint8_t serialNo[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // m_bySerialNo
    uint8_t label[23] = {};                                                  // m_byLabel
    uint16_t probeLimit = 128;                                               // m_wProbeLimit
    uint16_t openedCount = 0;                                                // m_wOpenedCount
};

}  // namespace zyl
