#include "pipe_server.h"

#include "pipe_io.h"
#include "relay.h"

namespace zylbridge {
namespace {

constexpr DWORD kPipeBuffer = 64 * 1024;

}  // namespace

PipeServer::PipeServer(std::wstring pipeBase, int port)
    : m_base(std::move(pipeBase)), m_port(port), m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

PipeServer::~PipeServer()
{
    stop();
    if (m_stop) CloseHandle(m_stop);
}

HANDLE PipeServer::createInstance(Direction direction, bool first) const
{
    // -out is only read by the server; -in is written by it and carries the
    // client's token the other way, so it is duplex.
    const std::wstring name = m_base + (direction == Out ? qorusb::pairing::kOutSuffix : qorusb::pairing::kInSuffix);
    DWORD open = (direction == Out ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_DUPLEX) | FILE_FLAG_OVERLAPPED |
                 (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    HANDLE h = CreateNamedPipeW(name.c_str(), open,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool PipeServer::start(std::string *error)
{
    if (!m_stop) {
        *error = "cannot create an event";
        return false;
    }
    HANDLE first[2] = {createInstance(Out, true), createInstance(In, true)};
    if (!first[Out] || !first[In]) {
        *error = "cannot create the named pipes (error " + std::to_string(GetLastError()) + ")";
        for (HANDLE h : first)
            if (h) CloseHandle(h);
        return false;
    }
    m_listeners[Out] = std::thread(&PipeServer::listen, this, Out, first[Out]);
    m_listeners[In] = std::thread(&PipeServer::listen, this, In, first[In]);
    return true;
}

void PipeServer::stop()
{
    if (!m_stop) return;
    SetEvent(m_stop);
    for (std::thread &t : m_listeners)
        if (t.joinable()) t.join();
    // Listeners are gone, so no worker is added any more.
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersMutex);
        workers.swap(m_workers);
    }
    for (Worker &w : workers) w.thread.join();
}

void PipeServer::spawn(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_workersMutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (*it->finished) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back({std::thread([work = std::move(work), finished] {
                             work();
                             *finished = true;
                         }),
                         finished});
}

// Accepts clients of one pipe, one instance at a time, each handed to a
// handshake of its own; a new instance waits for the next client at once.
void PipeServer::listen(Direction direction, HANDLE instance)
{
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (overlapped.hEvent) {
        if (!instance) {
            instance = createInstance(direction, false);
            if (!instance) {
                if (WaitForSingleObject(m_stop, 100) == WAIT_OBJECT_0) break;
                continue;
            }
        }
        BOOL connected = ConnectNamedPipe(instance, &overlapped);
        DWORD error = GetLastError();
        if (!connected && error == ERROR_PIPE_CONNECTED) {
            connected = TRUE;
        } else if (!connected && error == ERROR_IO_PENDING) {
            HANDLE handles[2] = {overlapped.hEvent, m_stop};
            DWORD n = 0;
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(instance, &overlapped);
                GetOverlappedResult(instance, &overlapped, &n, TRUE);
                break;
            }
            connected = GetOverlappedResult(instance, &overlapped, &n, FALSE);
        }
        // The next instance exists before this one is handed on, so the
        // pipe never goes missing between clients (a client then finds it
        // busy and waits, instead of not finding it).
        HANDLE next = createInstance(direction, false);
        if (connected) {
            spawn([this, direction, instance] { handshake(direction, instance); });
        } else {
            DisconnectNamedPipe(instance);
            CloseHandle(instance);
        }
        instance = next;
        if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0) break;
    }
    if (instance) CloseHandle(instance);
    if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
}

// The token of a connected instance, then its pair: the half that comes
// second runs the device's relay on this thread.
void PipeServer::handshake(Direction direction, HANDLE pipe)
{
    auto drop = [pipe] {
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    };
    uint8_t buffer[64];
    DWORD n = 0;
    PipeIo io;
    if (io.read(pipe, buffer, sizeof buffer, n, {m_stop}, qorusb::pairing::kPairingTimeoutMs) != IoResult::Done ||
        !qorusb::pairing::isToken(buffer, n)) {
        drop();
        return;
    }
    qorusb::pairing::Token token;
    std::copy(buffer, buffer + token.size(), token.begin());
    HANDLE partner = nullptr, claimed = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pairingMutex);
        auto &others = m_waiting[direction == Out ? In : Out];
        auto found = others.find(token);
        if (found != others.end()) {
            partner = found->second.pipe;
            SetEvent(found->second.claimed);
            others.erase(found);
        } else if (!m_waiting[direction].count(token)) {
            claimed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (claimed) m_waiting[direction][token] = {pipe, claimed};
        }
    }
    if (partner) {
        Relay relay(direction == Out ? pipe : partner, direction == In ? pipe : partner, m_stop);
        relay.run(m_port);
        return;
    }
    if (!claimed) {  // a token already waiting on this pipe, or no event: refused
        drop();
        return;
    }
    HANDLE handles[2] = {claimed, m_stop};
    WaitForMultipleObjects(2, handles, FALSE, qorusb::pairing::kPairingTimeoutMs);
    bool mine = false;
    {
        std::lock_guard<std::mutex> lock(m_pairingMutex);
        auto found = m_waiting[direction].find(token);
        if (found != m_waiting[direction].end() && found->second.claimed == claimed) {
            m_waiting[direction].erase(found);
            mine = true;
        }
    }
    CloseHandle(claimed);
    if (mine) drop();  // the other half never came
}

}  // namespace zylbridge
