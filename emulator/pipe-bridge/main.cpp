// zyl-pipe-bridge: a virtual printer's TCP side served to Windows programs
// the way QorUsbCtrl.dll finds printers on Windows: registered in the
// registration folder and reachable as two message-mode named pipes. Wine
// has no Unix sockets, so this is how programs under Wine reach the Linux
// virtual printer.

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "device_change.h"
#include "options.h"
#include "pipe_pairing.h"
#include "pipe_server.h"
#include "printer_link.h"
#include "registration.h"
#include "wide_text.h"
#include "zyl_version.h"

using namespace zylbridge;

namespace {

// Set by Ctrl-C, by "quit" or by the end of standard input.
HANDLE quitEvent = nullptr;
HANDLE unplugEvent = nullptr;
HANDLE replugEvent = nullptr;

BOOL WINAPI onConsoleEvent(DWORD)
{
    SetEvent(quitEvent);
    return TRUE;
}

// Commands on standard input, one per line. Never joined: it may stay
// blocked in its read until the process ends.
DWORD WINAPI readCommands(void *)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    char c;
    DWORD n = 0;
    while (ReadFile(input, &c, 1, &n, nullptr) && n == 1) {
        if (c != '\n') {
            if (c != '\r') line += c;
            continue;
        }
        if (line == "unplug")
            SetEvent(unplugEvent);
        else if (line == "replug")
            SetEvent(replugEvent);
        else if (line == "quit")
            break;
        else if (!line.empty())
            std::fprintf(stderr, "zyl-pipe-bridge: unknown command '%s' (unplug, replug, quit)\n", line.c_str());
        line.clear();
    }
    SetEvent(quitEvent);
    return 0;
}

void report(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The printer while it is served: its pipes, then its registration.
class Served {
public:
    Served(const BridgeOptions &options, const std::wstring &folder) : m_options(options), m_folder(folder) {}

    bool active() const { return m_server != nullptr; }

    bool start(std::string *error)
    {
        // A new pipe name for every attachment: clients of an earlier one
        // never reach this one by mistake.
        const std::string base = deviceBaseName(m_options);
        const std::wstring pipeBase = L"\\\\.\\pipe\\zyl-bridge-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(++m_attachment) + L"-" + widen(base);
        auto server = std::make_unique<PipeServer>(pipeBase, m_options.port);
        if (!server->start(error)) return false;
        if (!m_registration.create(m_folder, widen(base + qorusb::pairing::kRegistrationSuffix), narrow(pipeBase),
                                   error))
            return false;
        m_server = std::move(server);
        broadcastDeviceChange();
        report("serving " + narrow(m_registration.path()) + " " + narrow(pipeBase));
        return true;
    }

    // Registration first, so that a program woken by the message finds the
    // printer gone; then the pipes; then the message.
    void stop(const std::string &reason)
    {
        if (!m_server) return;
        m_registration.remove();
        m_server->stop();
        m_server.reset();
        broadcastDeviceChange();
        report("removed " + reason);
    }

private:
    const BridgeOptions &m_options;
    std::wstring m_folder;
    unsigned m_attachment = 0;
    Registration m_registration;
    std::unique_ptr<PipeServer> m_server;
};

int serve(const BridgeOptions &options)
{
    const std::wstring folder = registrationFolder(options.dir);
    Served served(options, folder);
    WSAEVENT presenceEvent = WSACreateEvent();
    // A connection of its own that sends nothing: while it is open the
    // printer is there; the printer closes it when it is unplugged or stops.
    SOCKET presence = INVALID_SOCKET;
    bool unplugged = false;
    report("waiting 127.0.0.1:" + std::to_string(options.port) + " " + narrow(folder));
    for (;;) {
        if (presence == INVALID_SOCKET) {
            presence = connectPrinter(options.port);
            if (presence != INVALID_SOCKET) WSAEventSelect(presence, presenceEvent, FD_CLOSE);
        }
        if (presence != INVALID_SOCKET && !unplugged && !served.active()) {
            std::string error;
            if (!served.start(&error)) {
                std::fprintf(stderr, "zyl-pipe-bridge: %s\n", error.c_str());
                return 1;
            }
        }
        HANDLE handles[4] = {quitEvent, unplugEvent, replugEvent, presenceEvent};
        DWORD woken = WaitForMultipleObjects(presence == INVALID_SOCKET ? 3 : 4, handles, FALSE,
                                             presence == INVALID_SOCKET ? 250 : INFINITE);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_OBJECT_0 + 1) {
            unplugged = true;
            served.stop("unplugged");
        } else if (woken == WAIT_OBJECT_0 + 2) {
            unplugged = false;
        } else if (woken == WAIT_OBJECT_0 + 3) {
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(presence, presenceEvent, &events);
            if (events.lNetworkEvents & FD_CLOSE) {
                closesocket(presence);
                presence = INVALID_SOCKET;
                served.stop("printer-gone");
                if (options.once) break;
            }
        }
    }
    served.stop("stopped");
    if (presence != INVALID_SOCKET) closesocket(presence);
    WSACloseEvent(presenceEvent);
    report("stopped");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--version") {
            std::printf("zyl-pipe-bridge %s\n", ZYL_VERSION);
            return 0;
        }
    }
    std::string error;
    auto options = parseOptions(argc, argv, &error);
    if (!options) {
        if (error.empty()) {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "zyl-pipe-bridge: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::fprintf(stderr, "zyl-pipe-bridge: Winsock did not start\n");
        return 1;
    }
    quitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unplugEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    replugEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (options->readStdin) {
        HANDLE reader = CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
        if (reader) CloseHandle(reader);
    }
    int status = serve(*options);
    WSACleanup();
    // The command reader may still be blocked in its read: end without
    // waiting for it.
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(status));
}
