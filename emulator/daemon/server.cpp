#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control.h"
#include "file_util.h"

namespace zylemu {
namespace {

// Large enough for any SEQPACKET message the kernel lets through, and for
// the largest message a TCP connection may frame.
constexpr size_t kReceiveBuffer = 256 * 1024;
static_assert(kReceiveBuffer >= zylframe::kMaxMessage);
// What one read of a TCP connection takes in at most.
constexpr size_t kStreamChunk = 64 * 1024;
// Messages read from one connection before the others get their turn.
constexpr int kReadBurst = 64;
// Answers that may wait for a client before it is no longer read from.
constexpr size_t kMaxPendingAnswers = 4096;
// Zero-length messages taken from a data phase while it is consumed ahead of
// another connection's command; they carry no data, so a client that sends
// nothing else cannot hold that command up for longer.
constexpr int kEmptyMessagesInDrain = 64;

int listenOnLoopback(int port, std::string *error)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // A replug binds the port again while the old connections linger.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int boundPort(int fd)
{
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) != 0) return -1;
    return ntohs(addr.sin_port);
}

int listenOn(const std::string &path, int type, std::string *error)
{
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) {
        *error = "socket path too long: " + path;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// A zero-length read is either an empty message or the end of the
// connection; the hang-up flag tells them apart.
bool peerHungUp(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

}  // namespace

Server::Server(Printer &printer, std::string devicePath, std::string controlPath, std::string statePath, int tcpPort)
    : m_printer(printer), m_devicePath(std::move(devicePath)), m_controlPath(std::move(controlPath)),
      m_statePath(std::move(statePath)), m_tcpPort(tcpPort), m_commandBuffer(kReceiveBuffer),
      m_dataBuffer(kReceiveBuffer), m_streamChunk(kStreamChunk)
{}

Server::~Server()
{
    for (auto &[fd, c] : m_devices) ::close(fd);
    for (auto &[fd, c] : m_controls) ::close(fd);
    closeDevice();
    if (m_controlListen >= 0) {
        ::close(m_controlListen);
        ::unlink(m_controlPath.c_str());
    }
    if (m_signals >= 0) ::close(m_signals);
    if (m_epoll >= 0) ::close(m_epoll);
}

int64_t Server::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Server::watch(int fd, uint32_t events, bool modify)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    ::epoll_ctl(m_epoll, modify ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
}

bool Server::listenDevice(std::string *error)
{
    ::unlink(m_devicePath.c_str());
    m_deviceListen = listenOn(m_devicePath, SOCK_SEQPACKET, error);
    if (m_deviceListen < 0) return false;
    watch(m_deviceListen, EPOLLIN);
    return true;
}

bool Server::listenTcp(std::string *error)
{
    // The port found at the first start is kept, so a replug serves the
    // same one.
    m_tcpListen = listenOnLoopback(m_tcpPort, error);
    if (m_tcpListen < 0) return false;
    m_tcpPort = boundPort(m_tcpListen);
    watch(m_tcpListen, EPOLLIN);
    return true;
}

void Server::closeDevice()
{
    if (m_tcpListen >= 0) {
        ::close(m_tcpListen);
        m_tcpListen = -1;
    }
    if (m_deviceListen < 0) return;
    ::close(m_deviceListen);  // also leaves the epoll set
    m_deviceListen = -1;
    ::unlink(m_devicePath.c_str());
}

static sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void Server::blockSignals()
{
    sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

bool Server::open(std::string *error)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    blockSignals();
    sigset_t set = stopSignals();
    m_signals = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_epoll < 0 || m_signals < 0) {
        *error = std::string("epoll/signalfd: ") + std::strerror(errno);
        return false;
    }
    watch(m_signals, EPOLLIN);
    // The device sockets first: once the control socket answers, all are up.
    if (!listenDevice(error)) return false;
    if (m_tcpPort >= 0 && !listenTcp(error)) return false;
    ::unlink(m_controlPath.c_str());
    m_controlListen = listenOn(m_controlPath, SOCK_STREAM, error);
    if (m_controlListen < 0) return false;
    watch(m_controlListen, EPOLLIN);
    saveState(true);
    return true;
}

void Server::saveState(bool force)
{
    if (!m_printer.takeStateChanged() && !force) return;
    std::string error;
    if (!writeFileAtomically(m_statePath, m_printer.state().serialize(), &error))
        std::fprintf(stderr, "zyl-virtual-printer: state not saved: %s\n", error.c_str());
}

void Server::acceptDevice(int listener)
{
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        DeviceConnection conn;
        if (listener == m_tcpListen) {
            // Answers are small and awaited one by one: no coalescing delay.
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            conn.frames = std::make_unique<zylframe::FrameDecoder>();
        }
        conn.id = m_printer.connect(now());
        m_fdOf[conn.id] = fd;
        conn.watched = EPOLLIN | EPOLLRDHUP;
        m_devices[fd] = std::move(conn);
        watch(fd, EPOLLIN | EPOLLRDHUP);
    }
}

void Server::acceptControl()
{
    for (;;) {
        int fd = ::accept4(m_controlListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        m_controls[fd] = ControlConnection{};
        watch(fd, EPOLLIN | EPOLLRDHUP);
    }
}

void Server::closeConnection(int fd)
{
    auto it = m_devices.find(fd);
    if (it == m_devices.end()) return;
    m_printer.disconnect(it->second.id, now());
    m_fdOf.erase(it->second.id);
    m_devices.erase(it);
    ::close(fd);
}

void Server::closeControl(int fd)
{
    m_controls.erase(fd);
    ::close(fd);
}

void Server::queue(std::vector<Outgoing> &out)
{
    for (Outgoing &o : out) {
        auto it = m_fdOf.find(o.connection);
        if (it == m_fdOf.end()) continue;  // that connection is gone
        m_devices[it->second].pending.push_back(std::move(o));
    }
    out.clear();
}

void Server::flush(int fd)
{
    auto it = m_devices.find(fd);
    if (it == m_devices.end()) return;
    DeviceConnection &conn = it->second;
    int64_t t = now();
    conn.waitingToWrite = false;
    while (!conn.pending.empty() && conn.pending.front().due <= t) {
        if (!sendFront(fd, conn)) break;
    }
    updateWatch(fd, conn);
}

bool Server::sendFront(int fd, DeviceConnection &conn)
{
    const Bytes &bytes = conn.pending.front().bytes;
    // SEQPACKET: the answer is one message. TCP: its length, then its bytes,
    // possibly over several calls.
    const auto head = zylframe::header(static_cast<uint32_t>(bytes.size()));
    const size_t headSize = conn.frames ? head.size() : 0;
    const size_t total = headSize + bytes.size();
    iovec parts[2];
    int count = 0;
    size_t offset = conn.sentOfFront;
    if (offset < headSize) parts[count++] = {const_cast<uint8_t *>(head.data() + offset), headSize - offset};
    size_t bodyOffset = offset > headSize ? offset - headSize : 0;
    if (bodyOffset < bytes.size() || count == 0)
        parts[count++] = {const_cast<uint8_t *>(bytes.data() + bodyOffset), bytes.size() - bodyOffset};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<size_t>(count);
    ssize_t n;
    do n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        conn.waitingToWrite = true;
        return false;
    }
    if (n < 0) {  // the peer is gone; its hang-up will be seen on read
        conn.pending.clear();
        conn.sentOfFront = 0;
        return false;
    }
    conn.sentOfFront += static_cast<size_t>(n);
    if (conn.sentOfFront < total) {  // a stream took part of it
        conn.waitingToWrite = true;
        return false;
    }
    conn.sentOfFront = 0;
    conn.pending.pop_front();
    return true;
}

void Server::updateWatch(int fd, DeviceConnection &conn)
{
    // A client that sends without reading its answers is not read from
    // until they are out: the printer's memory stays bounded.
    uint32_t events = 0;
    if (conn.pending.size() < kMaxPendingAnswers) events |= EPOLLIN | EPOLLRDHUP;
    if (conn.waitingToWrite) events |= EPOLLOUT;
    if (events != conn.watched) {
        watch(fd, events, true);
        conn.watched = events;
    }
}

void Server::flushAll()
{
    std::vector<int> fds;
    for (auto &[fd, conn] : m_devices)
        if (!conn.pending.empty()) fds.push_back(fd);
    for (int fd : fds) flush(fd);
}

void Server::readDevice(int fd)
{
    for (int i = 0; i < kReadBurst; ++i) {
        auto it = m_devices.find(fd);
        if (it == m_devices.end()) return;
        if (it->second.pending.size() >= kMaxPendingAnswers) break;
        if (receiveOne(fd, false) < 0) break;
    }
    flush(fd);
}

ssize_t Server::receiveOne(int fd, bool draining)
{
    // Two buffers: the command that waits keeps its bytes while data is drained.
    std::vector<uint8_t> &buffer = draining ? m_dataBuffer : m_commandBuffer;
    DeviceConnection &conn = m_devices[fd];
    ssize_t n;
    msghdr msg{};
    if (conn.frames) {
        n = receiveFramed(fd, conn, buffer);
        if (n == -1) return -1;
        if (n < 0) {
            closeConnection(fd);
            return -1;
        }
    } else {
        iovec iov{buffer.data(), buffer.size()};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        do n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
        if (n < 0 || (n == 0 && peerHungUp(fd))) {
            closeConnection(fd);
            return -1;
        }
    }
    ConnectionId id = conn.id;
    // A command is served only after the data other connections had already
    // queued: the host lets go of the printer as soon as its last data
    // message is sent, so whatever another process asks next comes later.
    if (!draining && !m_printer.phaseOpen(id)) consumeQueuedData(fd);
    std::vector<Outgoing> out;
    if (n == 0 || (msg.msg_flags & MSG_TRUNC))
        m_printer.receiveMalformed(id, now());
    else
        m_printer.receive(id, buffer.data(), static_cast<size_t>(n), now(), out);
    queue(out);
    return n;
}

ssize_t Server::receiveFramed(int fd, DeviceConnection &conn, std::vector<uint8_t> &buffer)
{
    // Reads only while no whole message is buffered, so what waits in the
    // decoder stays within one read beyond the message being served.
    for (;;) {
        const uint8_t *data = nullptr;
        uint32_t length = 0;
        switch (conn.frames->next(data, length)) {
        case zylframe::FrameDecoder::Result::Message:
            std::memcpy(buffer.data(), data, length);
            return static_cast<ssize_t>(length);
        case zylframe::FrameDecoder::Result::Oversized:
            // The stream is out of step: counted, then the connection goes.
            std::fprintf(stderr,
                         "zyl-virtual-printer: a TCP client announced a message of %u bytes (at most %u); "
                         "closing its connection\n",
                         length, zylframe::kMaxMessage);
            m_printer.receiveMalformed(conn.id, now());
            flush(fd);  // the answers to the messages before it still go out
            return -2;
        case zylframe::FrameDecoder::Result::NeedMore:
            break;
        }
        ssize_t n = ::recv(fd, m_streamChunk.data(), m_streamChunk.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
        if (n <= 0) return -2;  // closed (a partial message goes with it)
        conn.frames->feed(m_streamChunk.data(), static_cast<size_t>(n));
    }
}

std::vector<int> Server::framedReady() const
{
    std::vector<int> fds;
    for (const auto &[fd, conn] : m_devices)
        if (conn.frames && conn.frames->ready() && conn.pending.size() < kMaxPendingAnswers) fds.push_back(fd);
    return fds;
}

void Server::consumeQueuedData(int commandFd)
{
    m_printer.tick(now());  // a phase that has timed out takes nothing more
    std::vector<int> open;
    for (auto &[fd, conn] : m_devices)
        if (fd != commandFd && m_printer.phaseOpen(conn.id)) open.push_back(fd);
    for (int fd : open) {
        // Only what is readable right now, and only up to the end of the
        // phase: a command after it keeps its place in that connection's order.
        int empty = 0;
        for (;;) {
            auto it = m_devices.find(fd);
            if (it == m_devices.end()) break;
            if (!m_printer.phaseOpen(it->second.id) || it->second.pending.size() >= kMaxPendingAnswers) break;
            ssize_t n = receiveOne(fd, true);
            if (n < 0 || (n == 0 && ++empty >= kEmptyMessagesInDrain)) break;
        }
        flush(fd);
    }
}

void Server::readControl(int fd)
{
    auto it = m_controls.find(fd);
    if (it == m_controls.end()) return;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        closeControl(fd);
        return;
    }
    it->second.input.append(buffer, static_cast<size_t>(n));
    if (it->second.input.size() > 65536) {  // no newline in sight: not a control client
        closeControl(fd);
        return;
    }
    size_t newline;
    while ((newline = it->second.input.find('\n')) != std::string::npos) {
        std::string line = it->second.input.substr(0, newline);
        it->second.input.erase(0, newline + 1);
        std::vector<Outgoing> out;
        ControlAnswer answer = runControl(m_printer, line, now(), out);
        queue(out);
        it->second.output += answer.line + "\n";
        switch (answer.action) {
        case ControlAction::None:
            break;
        case ControlAction::Unplug: {
            closeDevice();
            std::vector<int> fds;
            for (auto &[dfd, conn] : m_devices) fds.push_back(dfd);
            for (int dfd : fds) closeConnection(dfd);
            break;
        }
        case ControlAction::Replug:
            if (m_deviceListen < 0) {
                std::string error;
                if (!listenDevice(&error) || (m_tcpPort >= 0 && !listenTcp(&error)))
                    it->second.output = "error " + error + "\n";
            }
            break;
        case ControlAction::Quit:
            m_stop = true;
            break;
        }
    }
    flushControl(fd);
}

void Server::flushControl(int fd)
{
    auto it = m_controls.find(fd);
    if (it == m_controls.end()) return;
    std::string &out = it->second.output;
    while (!out.empty()) {
        ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // answers are short; a client that does not read loses them
        out.erase(0, static_cast<size_t>(n));
    }
    out.clear();
}

int Server::timeoutMs()
{
    int64_t t = now();
    std::optional<int64_t> next = m_printer.nextDeadline();
    for (auto &[fd, conn] : m_devices)
        if (!conn.pending.empty() && !conn.waitingToWrite && (!next || conn.pending.front().due < *next))
            next = conn.pending.front().due;
    if (!framedReady().empty()) return 0;
    if (!next) return -1;
    int64_t wait = *next - t;
    return wait <= 0 ? 0 : static_cast<int>(std::min<int64_t>(wait, 60000));
}

int Server::run()
{
    std::vector<epoll_event> events(64);
    while (!m_stop) {
        int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), timeoutMs());
        if (n < 0 && errno != EINTR) {
            std::perror("zyl-virtual-printer: epoll_wait");
            return 1;
        }
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            uint32_t ev = events[i].events;
            if (fd == m_signals) {
                signalfd_siginfo info;
                while (::read(m_signals, &info, sizeof info) == sizeof info) m_stop = true;
            } else if (fd == m_deviceListen || fd == m_tcpListen) {
                acceptDevice(fd);
            } else if (fd == m_controlListen) {
                acceptControl();
            } else if (m_devices.count(fd)) {
                if (ev & EPOLLOUT) flush(fd);
                if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readDevice(fd);
            } else if (m_controls.count(fd)) {
                readControl(fd);
            }
        }
        // Whole messages already taken from a TCP stream get no readiness
        // event of their own.
        for (int fd : framedReady()) readDevice(fd);
        m_printer.tick(now());
        flushAll();
        saveState();
    }
    // Clean shutdown: sockets go first so that nobody connects any more.
    closeDevice();
    std::vector<int> fds;
    for (auto &[fd, conn] : m_devices) fds.push_back(fd);
    for (int fd : fds) closeConnection(fd);
    saveState(true);
    return 0;
}

}  // namespace zylemu
