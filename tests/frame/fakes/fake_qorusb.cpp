// In-test device-access library: the thirteen entry points of libQorUsbCtrl.so
// over socket pairs, steered by the test through fake_qorusb.h.

#include "fake_qorusb.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// One per added device: present drops to false on unplug, open says whether a socket pair and
// responder thread exist, hostFd is the end handed out as pipes, and deviceFd is the end the
// responder serves.
struct Device {
    std::string path;
    std::string label;
    int mode = FAKE_ANSWER;
    bool present = true;
    bool open = false;
    int hostFd = -1;
    int deviceFd = -1;
    std::thread responder;
};

// Guards the device list and both counters; the responder thread never takes it.
std::mutex g_mutex;
std::vector<std::unique_ptr<Device>> g_devices;
// Counts only opens that created a socket pair, so reopening an already open device adds nothing.
int g_openCalls = 0;
int g_closedPipes = 0;

// Label and mode arrive as copies, so the thread never touches the Device; it loops until recv
// returns 0 or an error, which is what a shutdown of its end produces.
void respond(int fd, std::string label, int mode)
{
    uint8_t packet[4096];
    for (;;) {
        ssize_t n = ::recv(fd, packet, sizeof packet, 0);
        if (n <= 0) return;
        // Silent mode still drains each packet and just never replies; packets shorter than 2
        // bytes are dropped in every mode.
        if (mode == FAKE_SILENT || n < 2) continue;
        uint8_t reply[64] = {};
        size_t length = 10;
        if (mode == FAKE_REFUSE) {
            reply[0] = 2;
            reply[1] = 0x02;
        } else if (packet[0] == 0x03 && packet[1] == 0x80) {
            reply[0] = 1;
            reply[8] = 23;
            std::memcpy(reply + 10, label.data(), label.size() < 23 ? label.size() : 23);
            length = 33;
        } else {
            reply[0] = 1;  // ready, no payload
        }
        ::send(fd, reply, length, MSG_NOSIGNAL);
    }
}

// Shutting down the device end first makes the blocked recv return 0, so the join can finish; only
// then are both descriptors closed and marked -1.
void closeConnection(Device &d)
{
    if (d.deviceFd >= 0) ::shutdown(d.deviceFd, SHUT_RDWR);
    if (d.responder.joinable()) d.responder.join();
    if (d.deviceFd >= 0) ::close(d.deviceFd);
    if (d.hostFd >= 0) ::close(d.hostFd);
    d.deviceFd = d.hostFd = -1;
}

// Handles are plain indexes, so an out-of-range handle yields null.
Device *device(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(g_devices.size())) return nullptr;
    return g_devices[index].get();
}

}  // namespace

// ---- steering ----------------------------------------------------------------

FAKE_API void fakeqor_reset(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Connections are closed before the list is cleared, because destroying a joinable std::thread
    // calls std::terminate.
    for (auto &d : g_devices) closeConnection(*d);
    g_devices.clear();
    g_openCalls = 0;
    g_closedPipes = 0;
}

FAKE_API int fakeqor_add(const char *vendorId, const char *productId, const char *serial, const char *label, int mode)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto d = std::make_unique<Device>();
    char path[260];
    std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%s&pid_%s#%s#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", vendorId,
                  productId, serial);
    d->path = path;
    d->label = label != nullptr ? label : "";
    d->mode = mode;
    g_devices.push_back(std::move(d));
    return static_cast<int>(g_devices.size()) - 1;
}

FAKE_API void fakeqor_unplug(int index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Device *d = device(index)) {
        d->present = false;
        // Only the responder is cut off: the device stays marked open and its descriptors remain
        // until QorUsb_Close.
        if (d->deviceFd >= 0) ::shutdown(d->deviceFd, SHUT_RDWR);
    }
}

FAKE_API int fakeqor_openDevices(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int n = 0;
    for (auto &d : g_devices) n += d->open ? 1 : 0;
    return n;
}

FAKE_API int fakeqor_openCalls(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_openCalls;
}

FAKE_API int fakeqor_closedPipes(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_closedPipes;
}

// ---- the device-access entry points -------------------------------------------

FAKE_API int32_t QorUsb_Open(int32_t index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device *d = device(index);
    if (d == nullptr || !d->present) return -1;
    // Opening an already open device keeps its existing pair and still returns the index.
    if (!d->open) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
        d->hostFd = fds[0];
        d->deviceFd = fds[1];
        d->responder = std::thread(respond, d->deviceFd, d->label, d->mode);
        d->open = true;
        ++g_openCalls;
    }
    return index;
}

FAKE_API int32_t QorUsb_OpenEx(int32_t index, int32_t)
{
    return QorUsb_Open(index);
}

FAKE_API int32_t QorUsb_Close(int32_t handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device *d = device(handle);
    // Unknown or already closed handles return 0 without touching anything.
    if (d == nullptr || !d->open) return 0;
    closeConnection(*d);
    d->open = false;
    return 1;
}

FAKE_API intptr_t QorUsb_GetDeviceHandle(int32_t handle)
{
    return handle;
}

FAKE_API int32_t QorUsb_GetDeviceName(int32_t handle, char *path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device *d = device(handle);
    if (d == nullptr || !d->open || path == nullptr) return 0;
    // Assumes the caller's buffer holds 260 bytes.
    std::snprintf(path, 260, "%s", d->path.c_str());
    return 1;
}

FAKE_API intptr_t QorUsb_GetPipeHandle(int32_t handle, int32_t interfaceIndex, uint32_t pipeIndex, int32_t)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device *d = device(handle);
    // Only interface 0 with pipe 0 or 1 is served, and both pipes dup the same host end, so
    // closing a device's write and read pipe counts 2.
    if (d == nullptr || !d->open || interfaceIndex != 0 || pipeIndex > 1) return -1;
    return ::dup(d->hostFd);
}

FAKE_API int32_t QorUsb_ClosePipe(intptr_t pipe)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Counted before the close, so a failed close still counts.
    ++g_closedPipes;
    return ::close(static_cast<int>(pipe)) == 0 ? 1 : 0;
}

FAKE_API int32_t QorUsb_AbortPipe(intptr_t)
{
    return 0;
}
FAKE_API int32_t QorUsb_ResetPipe(intptr_t)
{
    return 0;
}

FAKE_API int32_t QorUsb_CheckDeviceName(int32_t index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device *d = device(index);
    // Reflects whether the device is open, while QorUsb_CheckDevice reflects only whether it is
    // still plugged in.
    return (d != nullptr && d->open) ? index : -1;
}

FAKE_API int32_t QorUsb_CheckDevice(int32_t handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device *d = device(handle);
    return (d != nullptr && d->present) ? 1 : 0;
}

#ifndef FAKE_WITHOUT_RESET_DEVICE
// Left out of builds that define FAKE_WITHOUT_RESET_DEVICE, so the library then lacks this symbol.
FAKE_API int32_t QorUsb_ResetDevice(int32_t)
{
    return 0;
}
#endif

FAKE_API int32_t QorUsb_GetDeviceIDString(int32_t handle, char *buffer, uint32_t *length)
{
    // Touches no shared state, so it takes no lock; *length is read as the buffer size and never
    // updated.
    if (buffer == nullptr || length == nullptr || *length == 0) return 0;
    std::snprintf(buffer, *length, "MFG:Fake;MDL:R7310;");
    return 1;
}
