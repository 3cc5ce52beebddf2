/*
 * qorusbctrl.h - entry points of the device-access library (libQorUsbCtrl.so,
 * QorUsbCtrl.dll), loaded by the SDK libraries at run time.
 *
 * Devices are numbered by index (0-127) in a stable order; an opened device
 * has a handle (0-127); its pipes are, on Linux, file descriptors on which
 * callers do blocking reads and writes (recv/send with MSG_NOSIGNAL for
 * sockets), on Windows synchronous HANDLEs of message-mode named pipes for
 * ReadFile and WriteFile; one call is one transfer. All entry points may be
 * called from several threads.
 */
#ifndef QORUSBCTRL_H
#define QORUSBCTRL_H

#include <stdint.h>

/* The Windows API calling convention (__stdcall on 32-bit Windows); the
 * exported names are undecorated on every system. */
#if defined(_WIN32)
#define QORUSB_CALL __stdcall
#define QORUSB_API
#else
#define QORUSB_CALL
#define QORUSB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { QORUSB_MAX_DEVICES = 128, QORUSB_PATH_SIZE = 260 };

/* A handle below 128, or -1 when there is no device at that index (or no
 * free handle, or the device refuses the connection). Each call opens a
 * connection of its own. */
QORUSB_API int32_t QORUSB_CALL QorUsb_Open(int32_t index);
/* As QorUsb_Open; no flags are defined. */
QORUSB_API int32_t QORUSB_CALL QorUsb_OpenEx(int32_t index, int32_t flags);
/* Closes the device; its pipes stay usable until closed themselves. 1, or 0
 * for a handle that is not open. */
QORUSB_API int32_t QORUSB_CALL QorUsb_Close(int32_t handle);
/* The connection's own descriptor (Linux) or its read pipe's HANDLE
 * (Windows), kept by the library, or -1. */
QORUSB_API intptr_t QORUSB_CALL QorUsb_GetDeviceHandle(int32_t handle);
/* 1 and the zero-ended device path
 * \\?\usb#vid_XXXX&pid_YYYY#<serial>#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}, else 0. */
QORUSB_API int32_t QORUSB_CALL QorUsb_GetDeviceName(int32_t handle, char path[260]);
/* Interface 0, pipe 0: the write pipe; pipe 1: the read pipe. A new
 * descriptor of the device's connection (Linux), a new HANDLE of that
 * direction's pipe instance (Windows), or -1. `flags` is unused. */
QORUSB_API intptr_t QORUSB_CALL QorUsb_GetPipeHandle(int32_t handle, int32_t interfaceIndex, uint32_t pipeIndex,
                                                     int32_t flags);
/* Closes a pipe handed out by QorUsb_GetPipeHandle: 1, else 0 (and nothing
 * is closed). */
QORUSB_API int32_t QORUSB_CALL QorUsb_ClosePipe(intptr_t pipe);
/* Transfers cannot be aborted on a socket: 0. */
QORUSB_API int32_t QORUSB_CALL QorUsb_AbortPipe(intptr_t pipe);
/* A socket pipe has no stall to clear: 1 for a known pipe, else 0. */
QORUSB_API int32_t QORUSB_CALL QorUsb_ResetPipe(intptr_t pipe);
/* The handle of the device at that index if this process has it open (and
 * it is still attached), else -1. */
QORUSB_API int32_t QORUSB_CALL QorUsb_CheckDeviceName(int32_t index);
/* Nonzero while the device is attached, 0 once it is gone (its socket file
 * or registration removed or replaced, or its peer closed) or the handle is
 * not open. */
QORUSB_API int32_t QORUSB_CALL QorUsb_CheckDevice(int32_t handle);
/* Not provided: 0. */
QORUSB_API int32_t QORUSB_CALL QorUsb_ResetDevice(int32_t handle);
/* 1 and a zero-ended description of the device in buffer, *length set to its
 * length; 0 when the handle is not open or the buffer (size *length) is too
 * small, *length then being the size needed. */
QORUSB_API int32_t QORUSB_CALL QorUsb_GetDeviceIDString(int32_t handle, char *buffer, uint32_t *length);

#ifdef __cplusplus
}
#endif

#endif /* QORUSBCTRL_H */
