// Starting this test program again as a child process, and the child side.

#include "child_process.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace ztest {

namespace {

// Copies each char into one wchar_t, so only ASCII text comes through unchanged.
std::wstring widenAscii(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring ownProgram()
{
    wchar_t path[MAX_PATH * 4];
    // With a null module this is the running executable's path; n is the count of characters
    // copied.
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, n);
}

void signalReady(const char *name)
{
    // Opens the parent's event with only the right to set it; if it cannot be opened, the child
    // goes on without signalling.
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, widenAscii(name).c_str());
    if (ready != nullptr) {
        ::SetEvent(ready);
        ::CloseHandle(ready);
    }
}

int holdMutex(const char *name, const char *ready)
{
    zyl::platform::NamedMutex *m = zyl::platform::openNamedMutex(name);
    // Exit code 2 when the mutex cannot be opened or taken, and the ready signal comes only after
    // acquiring, so a ready child always holds it.
    if (m == nullptr ||
        zyl::platform::waitNamedMutex(m, zyl::platform::kWaitForever) != zyl::platform::WaitOutcome::Acquired)
        return 2;
    signalReady(ready);
    ::Sleep(INFINITE);  // until terminated
    return 0;
}

int broadcast(const std::string &how, const char *wParamText, const char *ready)
{
    // Base 0 accepts decimal or hex, so "7" and "0x0007" give the same value.
    const WPARAM wParam = std::strtoul(wParamText, nullptr, 0);
    signalReady(ready);
    if (how == "post") return ::PostMessageW(HWND_BROADCAST, WM_DEVICECHANGE, wParam, 0) ? 0 : 3;
    DWORD_PTR result = 0;
    const LRESULT sent =
        ::SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, wParam, 0, SMTO_ABORTIFHUNG, 10000, &result);
    // Exit 0 on success, 3 when the post fails, 4 when the send fails or times out after 10 s.
    return sent != 0 ? 0 : 4;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    // Terminates first so no child outlives its test.
    if (running()) terminate();
    if (m_process.hProcess != nullptr) ::CloseHandle(m_process.hProcess);
    if (m_process.hThread != nullptr) ::CloseHandle(m_process.hThread);
    if (m_ready != nullptr) ::CloseHandle(m_ready);
}

bool ChildProcess::start(const std::string &mode, const std::string &arguments)
{
    static std::atomic<int> counter{0};
    // The process id plus the counter keeps names unique across processes and across calls, e.g.
    // "zyltest-ready-1234-0".
    const std::string readyName =
        "zyltest-ready-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1));
    // Manual-reset and initially unset, so a signal sent before waitReady is not lost.
    m_ready = ::CreateEventW(nullptr, TRUE, FALSE, widenAscii(readyName).c_str());
    if (m_ready == nullptr) return false;
    std::wstring command = L"\"" + ownProgram() + L"\" --child-" + widenAscii(mode) + L" " + widenAscii(arguments) +
                           L" " + widenAscii(readyName);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &m_process) != 0;
}

bool ChildProcess::waitReady(DWORD ms)
{
    if (m_ready == nullptr || m_process.hProcess == nullptr) return false;
    HANDLE both[2] = {m_ready, m_process.hProcess};
    // Waiting on the process too ends the wait early if the child exits without signalling; only
    // the event at index 0 counts as ready.
    return ::WaitForMultipleObjects(2, both, FALSE, ms) == WAIT_OBJECT_0;
}

bool ChildProcess::waitExit(DWORD ms, DWORD *code)
{
    if (m_process.hProcess == nullptr || ::WaitForSingleObject(m_process.hProcess, ms) != WAIT_OBJECT_0) return false;
    if (code != nullptr) ::GetExitCodeProcess(m_process.hProcess, code);
    return true;
}

void ChildProcess::terminate()
{
    if (m_process.hProcess == nullptr) return;
    ::TerminateProcess(m_process.hProcess, 9);
    ::WaitForSingleObject(m_process.hProcess, 10000);
}

bool ChildProcess::running() const
{
    // A zero-timeout wait that times out means the process is still alive.
    return m_process.hProcess != nullptr && ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

int runChild(int argc, char **argv)
{
    const std::string mode = argv[1];
    if (mode == "--child-hold-mutex" && argc == 4) return holdMutex(argv[2], argv[3]);
    if (mode == "--child-broadcast" && argc == 5) return broadcast(argv[2], argv[3], argv[4]);
    // An unknown mode or a wrong argument count gives exit code 1.
    return 1;
}

}  // namespace ztest
