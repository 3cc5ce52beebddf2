// QorUsbCtrl.dll under wine against a Linux virtual printer served by
// zyl-pipe-bridge.exe, loaded by name as the SDK loads it. Run by
// run_device_access.py, which starts the printer and the bridge and performs
// the steps this program asks for: a line "CUE <action>" on standard output,
// answered by a line "done" on standard input once the action is complete.
// While it waits, the program pumps its hidden window's messages, so a
// device-change broadcast sent meanwhile is seen.
//
// Every check prints "ok ..." or "FAIL ..."; the exit code is the number of
// failures.

#include <windows.h>

#include <dbt.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- the library, by name ------------------------------------------------

struct QorUsb {
    using OpenFn = int32_t(WINAPI *)(int32_t);
    using CloseFn = int32_t(WINAPI *)(int32_t);
    using NameFn = int32_t(WINAPI *)(int32_t, char *);
    using PipeFn = intptr_t(WINAPI *)(int32_t, int32_t, uint32_t, int32_t);
    using ClosePipeFn = int32_t(WINAPI *)(intptr_t);
    using CheckNameFn = int32_t(WINAPI *)(int32_t);
    using CheckFn = int32_t(WINAPI *)(int32_t);
    using IdFn = int32_t(WINAPI *)(int32_t, char *, uint32_t *);

    HMODULE module = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    NameFn getDeviceName = nullptr;
    PipeFn getPipeHandle = nullptr;
    ClosePipeFn closePipe = nullptr;
    CheckNameFn checkDeviceName = nullptr;
    CheckFn checkDevice = nullptr;
    IdFn getDeviceIdString = nullptr;
};

QorUsb usb;
int failures = 0;

void check(bool ok, const std::string &what)
{
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

// A thread whose blocking I/O can be cancelled (CancelSynchronousIo needs
// its Windows handle).
class IoThread {
public:
    explicit IoThread(std::function<void()> work) : m_work(std::move(work))
    {
        m_handle = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~IoThread() { join(); }
    void cancelIo() { CancelSynchronousIo(m_handle); }
    void join()
    {
        if (!m_handle) return;
        WaitForSingleObject(m_handle, INFINITE);
        CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    static DWORD WINAPI run(void *self)
    {
        static_cast<IoThread *>(self)->m_work();
        return 0;
    }
    std::function<void()> m_work;
    HANDLE m_handle = nullptr;
};

// ---- the hidden window and the driver's cues -----------------------------

std::atomic<int> deviceChanges{0};
WNDPROC staticProcedure = nullptr;

// A broadcast WM_DEVICECHANGE is a sent message: it reaches the window
// procedure while the thread pumps, never the queue.
LRESULT CALLBACK watchDevices(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED) ++deviceChanges;
    return CallWindowProcW(staticProcedure, window, message, wParam, lParam);
}

void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Pumps until `done` is set or the time is up; true when it was set.
bool pumpUntil(HANDLE done, DWORD timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        pump();
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return WaitForSingleObject(done, 0) == WAIT_OBJECT_0;
        DWORD woken = MsgWaitForMultipleObjects(1, &done, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) return true;
    }
}

// Asks the driver for an action and pumps messages until it says "done".
bool cue(const std::string &action)
{
    std::printf("CUE %s\n", action.c_str());
    std::fflush(stdout);
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string line;
    IoThread reader([&] {
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        char c;
        DWORD n = 0;
        while (ReadFile(input, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
        SetEvent(answered);
    });
    bool ok = pumpUntil(answered, 60000);
    if (!ok) reader.cancelIo();
    reader.join();
    CloseHandle(answered);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    check(ok && line == "done", "the driver did: " + action);
    return ok && line == "done";
}

// Pumps until at least `count` device changes were seen (at most 5 s).
bool awaitDeviceChanges(int count)
{
    ULONGLONG deadline = GetTickCount64() + 5000;
    while (deviceChanges < count && GetTickCount64() < deadline) {
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return deviceChanges >= count;
}

// ---- transfers ------------------------------------------------------------

const std::vector<uint8_t> kGetStatus = {0x01, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kFlashLed = {0x03, 0x40, 0x00, 0x00};
constexpr size_t kStatusAnswer = 10 + 41;

HANDLE handleOf(intptr_t pipe)
{
    return reinterpret_cast<HANDLE>(pipe);
}

bool writeTransfer(intptr_t pipe, const std::vector<uint8_t> &bytes)
{
    DWORD n = 0;
    return WriteFile(handleOf(pipe), bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
}

// One transfer of at most 300 bytes, as the SDK's worker reads.
bool readTransfer(intptr_t pipe, std::vector<uint8_t> &bytes)
{
    bytes.assign(300, 0);
    DWORD n = 0;
    BOOL ok = ReadFile(handleOf(pipe), bytes.data(), DWORD(bytes.size()), &n, nullptr);
    bytes.resize(ok ? n : 0);
    return ok;
}

// Sends a command and reads its one answer.
std::vector<uint8_t> exchange(intptr_t write, intptr_t read, const std::vector<uint8_t> &command)
{
    std::vector<uint8_t> answer;
    if (!writeTransfer(write, command) || !readTransfer(read, answer)) answer.clear();
    return answer;
}

bool isStatusAnswer(const std::vector<uint8_t> &a)
{
    return a.size() == kStatusAnswer && a[0] == 1 && a[8] == 41 && a[9] == 0;
}

bool isAck(const std::vector<uint8_t> &a)
{
    return a.size() == 10 && a[0] == 1 && a[8] == 0 && a[9] == 0;
}

struct Opened {
    int32_t handle = -1;
    intptr_t write = -1, read = -1;
};

Opened openFirst()
{
    Opened o;
    o.handle = usb.open(0);
    if (o.handle < 0) return o;
    o.write = usb.getPipeHandle(o.handle, 0, 0, 0);
    o.read = usb.getPipeHandle(o.handle, 0, 1, 0);
    return o;
}

void closeAll(const Opened &o)
{
    usb.closePipe(o.write);
    usb.closePipe(o.read);
    usb.close(o.handle);
}

// ---- what the device path must be ------------------------------------------

std::wstring environment(const wchar_t *name)
{
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// The directory tag written out from the contract: FNV-1a (32 bits) of the
// folder's path as the file system spells it, in UTF-8, 8 lower-case hex.
std::string expectedTag(const std::wstring &folder)
{
    HANDLE h = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    wchar_t path[1024];
    DWORD n = GetFinalPathNameByHandleW(h, path, 1024, VOLUME_NAME_DOS);
    CloseHandle(h);
    std::wstring wide(path, n);
    if (wide.rfind(L"\\\\?\\", 0) == 0) wide.erase(0, 4);
    char utf8[4096];
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8, sizeof utf8, nullptr, nullptr);
    uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i) {
        hash ^= uint8_t(utf8[i]);
        hash *= 16777619u;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(hash));
    return text;
}

std::wstring registrationPath(const std::wstring &folder, const wchar_t *serial)
{
    return folder + L"\\7d3a-0b52-" + serial + L".pipe";
}

std::wstring readRegistration(const std::wstring &path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    char text[512];
    DWORD n = 0;
    ReadFile(h, text, sizeof text, &n, nullptr);
    CloseHandle(h);
    return std::wstring(text, text + n);
}

// ---- the steps ------------------------------------------------------------------

template <typename Fn>
void entry(Fn &fn, const char *name)
{
    // Through a plain function pointer type, as GetProcAddress results go.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(usb.module, name)));
}

bool load()
{
    usb.module = LoadLibraryW(L"QorUsbCtrl.dll");
    check(usb.module != nullptr, "QorUsbCtrl.dll loads by name");
    if (!usb.module) return false;
    const char *names[] = {"QorUsb_Open",
                           "QorUsb_OpenEx",
                           "QorUsb_Close",
                           "QorUsb_GetDeviceHandle",
                           "QorUsb_GetDeviceName",
                           "QorUsb_GetPipeHandle",
                           "QorUsb_ClosePipe",
                           "QorUsb_AbortPipe",
                           "QorUsb_ResetPipe",
                           "QorUsb_CheckDeviceName",
                           "QorUsb_CheckDevice",
                           "QorUsb_ResetDevice",
                           "QorUsb_GetDeviceIDString"};
    bool all = true;
    for (const char *name : names) all = all && GetProcAddress(usb.module, name) != nullptr;
    check(all, "all 13 entry points are found by their plain names");
    entry(usb.open, "QorUsb_Open");
    entry(usb.close, "QorUsb_Close");
    entry(usb.getDeviceName, "QorUsb_GetDeviceName");
    entry(usb.getPipeHandle, "QorUsb_GetPipeHandle");
    entry(usb.closePipe, "QorUsb_ClosePipe");
    entry(usb.checkDeviceName, "QorUsb_CheckDeviceName");
    entry(usb.checkDevice, "QorUsb_CheckDevice");
    entry(usb.getDeviceIdString, "QorUsb_GetDeviceIDString");
    return all;
}

// Listing, naming and the pipes of the one registered printer.
Opened openAndName(const std::wstring &folder)
{
    check(usb.checkDeviceName(0) == -1, "CheckDeviceName(0) is -1 before the printer is opened");
    Opened o = openFirst();
    check(o.handle >= 0 && o.handle < 128, "Open(0) gives a handle below 128");
    check(usb.open(1) == -1, "Open(1) is -1: one printer is registered");
    check(usb.checkDeviceName(0) == o.handle, "CheckDeviceName(0) gives the open handle");
    char path[260] = {};
    check(usb.getDeviceName(o.handle, path) == 1, "GetDeviceName succeeds");
    const std::string expected =
        "\\\\?\\usb#vid_7d3a&pid_0b52#ZV000001" + expectedTag(folder) + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    check(expected == path, std::string("the device path is ") + expected + " (got " + path + ")");
    char id[260] = {};
    uint32_t length = sizeof id;
    bool named = usb.getDeviceIdString(o.handle, id, &length) == 1;
    check(named && std::strstr(id, "ZV000001") != nullptr, std::string("GetDeviceIDString names the printer: ") + id);
    check(o.write != -1 && o.read != -1 && o.write != o.read, "pipes 0 and 1 are two handles");
    check(usb.getPipeHandle(o.handle, 0, 2, 0) == -1 && usb.getPipeHandle(o.handle, 1, 0, 0) == -1,
          "other pipes and interfaces give -1");
    check(usb.checkDevice(o.handle) != 0, "CheckDevice is nonzero while the printer is served");
    return o;
}

void transfers(const Opened &o)
{
    check(isStatusAnswer(exchange(o.write, o.read, kGetStatus)), "Get Status: one answer of 10 + 41 bytes");
    check(isAck(exchange(o.write, o.read, kFlashLed)), "Flash LED: one 10-byte acknowledgement");

    // A transfer longer than the buffer: the read gets the buffer's size and
    // fails with ERROR_MORE_DATA; the rest stays in the pipe for the next read.
    std::vector<uint8_t> part(8);
    DWORD n = 0;
    writeTransfer(o.write, kGetStatus);
    BOOL whole = ReadFile(handleOf(o.read), part.data(), 8, &n, nullptr);
    DWORD error = GetLastError();
    check(!whole && error == ERROR_MORE_DATA && n == 8, "an 8-byte read of a longer answer: ERROR_MORE_DATA, 8 bytes");
    std::vector<uint8_t> rest;
    check(readTransfer(o.read, rest) && rest.size() == kStatusAnswer - 8, "the rest of that answer is the next read");

    // A zero-length transfer from the printer is a read of 0 bytes that succeeds.
    if (cue("printer empty")) {
        std::vector<uint8_t> empty;
        check(writeTransfer(o.write, kGetStatus) && readTransfer(o.read, empty) && empty.empty(),
              "a zero-length answer reads as 0 bytes, successfully");
        check(isStatusAnswer(exchange(o.write, o.read, kGetStatus)), "the next exchange is in step");
    }

    // A read blocked on the read pipe does not hold up the write pipe: two
    // pipe instances, two file objects.
    std::vector<uint8_t> answer;
    std::atomic<bool> readDone{false};
    IoThread reader([&] {
        readTransfer(o.read, answer);
        readDone = true;
    });
    Sleep(200);
    bool wrote = writeTransfer(o.write, kGetStatus);
    for (int i = 0; i < 250 && !readDone; ++i) Sleep(20);
    check(wrote && readDone, "a write goes through while a read waits on the other pipe");
    if (!readDone) reader.cancelIo();
    reader.join();
    check(isStatusAnswer(answer), "the waiting read gets that answer");
}

// Several threads open the printer at once: each gets its own pair of pipe
// instances, so each gets the answers to its own commands.
void concurrentOpens()
{
    constexpr int kThreads = 6;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &good] {
            Opened o = openFirst();
            if (o.handle < 0) return;
            bool ok = true;
            for (int i = 0; i < 20; ++i) {
                bool status = (i + t) % 2 == 0;
                auto a = exchange(o.write, o.read, status ? kGetStatus : kFlashLed);
                ok = ok && (status ? isStatusAnswer(a) : isAck(a));
            }
            closeAll(o);
            if (ok) ++good;
        });
    }
    for (std::thread &t : threads) t.join();
    check(good == kThreads,
          "6 threads open the printer at once, each gets its own answers (" + std::to_string(good.load()) + " of 6)");
}

// Half an open (the -out pipe and its token, never the -in pipe) pairs with
// nothing: the next open works as usual.
void strayHalf(const std::wstring &folder)
{
    std::wstring base = readRegistration(registrationPath(folder, L"ZV000001"));
    HANDLE stray = CreateFileW((base + L"-out").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const uint8_t token[16] = {'Q', 'U', 'P', '1', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    DWORD n = 0;
    check(stray != INVALID_HANDLE_VALUE && WriteFile(stray, token, sizeof token, &n, nullptr),
          "half an open: -out connected and its token written");
    Opened o = openFirst();
    check(o.handle >= 0 && isStatusAnswer(exchange(o.write, o.read, kGetStatus)),
          "an open beside the stray half works");
    closeAll(o);
    if (stray != INVALID_HANDLE_VALUE) CloseHandle(stray);
}

// A registration file nobody holds (left by a server that is gone) is not a
// printer.
void staleRegistration(const std::wstring &folder)
{
    const std::wstring path = registrationPath(folder, L"ZV000000");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char base[] = "\\\\.\\pipe\\zyl-bridge-0-1-7d3a-0b52-ZV000000";
    DWORD n = 0;
    WriteFile(h, base, sizeof base - 1, &n, nullptr);
    CloseHandle(h);
    Opened o = openFirst();
    char path0[260] = {};
    usb.getDeviceName(o.handle, path0);
    check(o.handle >= 0 && std::strstr(path0, "ZV000001") != nullptr && usb.open(1) == -1,
          "a stale registration (sorted first) is not listed: index 0 is the served printer");
    closeAll(o);
    DeleteFileW(path.c_str());
}

// The printer goes away and comes back: the broadcast reaches the window,
// CheckDevice turns 0, the old pipes fail, a new open works after the return.
void removal(Opened &o, const char *goAway, const char *comeBack, const std::string &how)
{
    int before = deviceChanges;
    if (!cue(goAway)) return;
    check(awaitDeviceChanges(before + 1), how + ": WM_DEVICECHANGE / DBT_DEVNODES_CHANGED reaches the window");
    check(usb.checkDevice(o.handle) == 0, how + ": CheckDevice is 0");
    check(usb.checkDeviceName(0) == -1, how + ": CheckDeviceName(0) is -1");
    std::vector<uint8_t> answer;
    bool wrote = writeTransfer(o.write, kGetStatus);
    check(!wrote || !readTransfer(o.read, answer), how + ": the old pipes fail");
    check(usb.open(0) == -1, how + ": nothing to open");
    closeAll(o);

    before = deviceChanges;
    if (!cue(comeBack)) return;
    check(awaitDeviceChanges(before + 1), how + ", back: WM_DEVICECHANGE reaches the window");
    o = openFirst();
    check(o.handle >= 0 && isStatusAnswer(exchange(o.write, o.read, kGetStatus)), how + ", back: opens and answers");
}

}  // namespace

int main()
{
    if (!load()) return 1;
    HWND window = CreateWindowExW(0, L"STATIC", L"zyl device test", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    check(window != nullptr, "a hidden STATIC window exists");
    if (window)
        staticProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchDevices)));
    const std::wstring folder = environment(L"QORUSB_DEVICE_DIR");
    check(!folder.empty(), "QORUSB_DEVICE_DIR is set");

    Opened o = openAndName(folder);
    if (o.handle >= 0) {
        transfers(o);
        concurrentOpens();
        strayHalf(folder);
        staleRegistration(folder);
        removal(o, "bridge unplug", "bridge replug", "bridge unplugged");
        removal(o, "printer unplug", "printer replug", "printer unplugged");
        check(usb.closePipe(o.write) == 1 && usb.closePipe(o.write) == 0, "ClosePipe: 1, then 0 for the same pipe");
        usb.closePipe(o.read);
        check(usb.close(o.handle) == 1 && usb.close(o.handle) == 0, "Close: 1, then 0 for the same handle");
    }
    if (window) DestroyWindow(window);
    std::printf("%d failure(s)\n", failures);
    return failures;
}
