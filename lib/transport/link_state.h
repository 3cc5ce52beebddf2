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

    // The loaded device-access library (platform handle) and 1 once every
    // entry point below was found; both set by DeviceLoader::load
    // (frame/device_loader.cpp), cleared by its unload at the object's close.
    // Nothing calls an entry point while loaded is 0.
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
    uint8_t reserved[32] = {};  // unused room kept from the object's field table
};

inline constexpr uint32_t kDirectReadSize = 512;
inline constexpr uint8_t kNoPrinter = 255;

// What the transport knows of the object's printer. The listing and
// selection (frame/zylusb_listing.cpp) fill it; the send and receive workers
// (usb_send.cpp, usb_recv.cpp) read the pipe handles from it.
struct LinkState {
    DeviceBinding m_tUsbCtrl;  // the device-access library, loaded by the object's open

    // Pipe numbers of the selected model's bulk endpoints, from its row of
    // the model table; set when a listed printer's pipes are opened
    // (Zylusb::openPipes). The pipes themselves are in the printer table.
    uint8_t writePipeIndex = 0;
    uint8_t readPipeIndex = 0;
    // Most bytes one direct read asks the pipe for (UsbRecv's reads without
    // the worker: ReceiveDirect and the tone-curve and log blocks); at most
    // kDirectReadSize.
    uint32_t directReadSize = kDirectReadSize;

    // The selected printer's pipes, copied from its printer-table entry by
    // the selection and the listing; -1 while none is selected or after
    // close. The workers send and receive on them; the device watch drops
    // them when the printer is unplugged (zylusb_device_watch.cpp).
    intptr_t m_hHandleWrite = -1;
    intptr_t m_hHandleRead = -1;
    // Index of the selected printer in the printer table, kNoPrinter when
    // none; set by the selections, cleared by the device watch; statusAll
    // points it and readHandle at each listed printer in turn and puts them
    // back. Page ids, the page checks, the download checks and the printer
    // mutex (printer_mutex.cpp) follow it.
    uint8_t m_bySelectPrinter = kNoPrinter;
    // Serial number and label of the last selection by serial number or by
    // label (selectPrinterSN, selectPrinterLbl), as the printer table held
    // them; all 0xFF and all zero until then.
    uint8_t m_bySerialNo[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t m_byLabel[23] = {};
    // How many device indices the listing, the selections, the device watch
    // and close look at: 128 until the first open's listing, then the count
    // of printers that listing opened (openedCount).
    uint16_t m_wProbeLimit = 128;
    // Printers the latest listing opened (not those already open in this
    // process); the first open turns it into probeLimit.
    uint16_t m_wOpenedCount = 0;
};

}  // namespace zyl
