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
    : printer_(printer), devicePath_(std::move(devicePath)), controlPath_(std::move(controlPath)),
      statePath_(std::move(statePath)), tcpPort_(tcpPort), commandBuffer_(kReceiveBuffer), dataBuffer_(kReceiveBuffer),
      streamChunk_(kStreamChunk)
{}

Server::~Server()
{
    for (auto &[fd, c] : devices_) ::close(fd);
    for (auto &[fd, c] : controls_) ::close(fd);
    closeDevice();
    if (controlListen_ >= 0) {
        ::close(controlListen_);
        ::unlink(controlPath_.c_str());
    }
    if (signals_ >= 0) ::close(signals_);
    if (epoll_ >= 0) ::close(epoll_);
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
    ::epoll_ctl(epoll_, modify ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
}

bool Server::listenDevice(std::string *error)
{
    ::unlink(devicePath_.c_str());
    deviceListen_ = listenOn(devicePath_, SOCK_SEQPACKET, error);
    if (deviceListen_ < 0) return false;
    watch(deviceListen_, EPOLLIN);
    return true;
}

bool Server::listenTcp(std::string *error)
{
    // The port found at the first start is kept, so a replug serves the
    // same one.
    tcpListen_ = listenOnLoopback(tcpPort_, error);
    if (tcpListen_ < 0) return false;
    tcpPort_ = boundPort(tcpListen_);
    watch(tcpListen_, EPOLLIN);
    return true;
}

void Server::closeDevice()
{
    if (tcpListen_ >= 0) {
        ::close(tcpListen_);
        tcpListen_ = -1;
    }
    if (deviceListen_ < 0) return;
    ::close(deviceListen_);  // also leaves the epoll set
    deviceListen_ = -1;
    ::unlink(devicePath_.c_str());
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
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    blockSignals();
    sigset_t set = stopSignals();
    signals_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (epoll_ < 0 || signals_ < 0) {
        *error = std::string("epoll/signalfd: ") + std::strerror(errno);
        return false;
    }
    watch(signals_, EPOLLIN);
    // The device sockets first: once the control socket answers, all are up.
    if (!listenDevice(error)) return false;
    if (tcpPort_ >= 0 && !listenTcp(error)) return false;
    ::unlink(controlPath_.c_str());
    controlListen_ = listenOn(controlPath_, SOCK_STREAM, error);
    if (controlListen_ < 0) return false;
    watch(controlListen_, EPOLLIN);
    saveState(true);
    return true;
}

void Server::saveState(bool force)
{
    if (!printer_.takeStateChanged() && !force) return;
    std::string error;
    if (!writeFileAtomically(statePath_, printer_.state().serialize(), &error))
        std::fprintf(stderr, "zyl-virtual-printer: state not saved: %s\n", error.c_str());
}

void Server::acceptDevice(int listener)
{
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        DeviceConnection conn;
        if (listener == tcpListen_) {
            // Answers are small and awaited one by one: no coalescing delay.
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            conn.frames = std::make_unique<zylframe::FrameDecoder>();
        }
        conn.id = printer_.connect(now());
        fdOf_[conn.id] = fd;
        conn.watched = EPOLLIN | EPOLLRDHUP;
        devices_[fd] = std::move(conn);
        watch(fd, EPOLLIN | EPOLLRDHUP);
    }
}

void Server::acceptControl()
{
    for (;;) {
        int fd = ::accept4(controlListen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        controls_[fd] = ControlConnection{};
        watch(fd, EPOLLIN | EPOLLRDHUP);
    }
}

void Server::closeConnection(int fd)
{
    auto it = devices_.find(fd);
    if (it == devices_.end()) return;
    printer_.disconnect(it->second.id, now());
    fdOf_.erase(it->second.id);
    devices_.erase(it);
    ::close(fd);
}

void Server::closeControl(int fd)
{
    controls_.erase(fd);
    ::close(fd);
}

void Server::queue(std::vector<Outgoing> &out)
{
    for (Outgoing &o : out) {
        auto it = fdOf_.find(o.connection);
        if (it == fdOf_.end()) continue;  // that connection is gone
        devices_[it->second].pending.push_back(std::move(o));
    }
    out.clear();
}

void Server::flush(int fd)
{
    auto it = devices_.find(fd);
    if (it == devices_.end()) return;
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
    for (auto &[fd, conn] : devices_)
        if (!conn.pending.empty()) fds.push_back(fd);
    for (int fd : fds) flush(fd);
}

void Server::readDevice(int fd)
{
    for (int i = 0; i < kReadBurst; ++i) {
        auto it = devices_.find(fd);
        if (it == devices_.end()) return;
        if (it->second.pending.size() >= kMaxPendingAnswers) break;
        if (receiveOne(fd, false) < 0) break;
    }
    flush(fd);
}

ssize_t Server::receiveOne(int fd, bool draining)
{
    // Two buffers: the command that waits keeps its bytes while data is drained.
    std::vector<uint8_t> &buffer = draining ? dataBuffer_ : commandBuffer_;
    DeviceConnection &conn = devices_[fd];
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
    if (!draining && !printer_.phaseOpen(id)) consumeQueuedData(fd);
    std::vector<Outgoing> out;
    if (n == 0 || (msg.msg_flags & MSG_TRUNC))
        printer_.receiveMalformed(id, now());
    else
        printer_.receive(id, buffer.data(), static_cast<size_t>(n), now(), out);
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
            printer_.receiveMalformed(conn.id, now());
            flush(fd);  // the answers to the messages before it still go out
            return -2;
        case zylframe::FrameDecoder::Result::NeedMore:
            break;
        }
        ssize_t n = ::recv(fd, streamChunk_.data(), streamChunk_.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
        if (n <= 0) return -2;  // closed (a partial message goes with it)
        conn.frames->feed(streamChunk_.data(), static_cast<size_t>(n));
    }
}

std::vector<int> Server::framedReady() const
{
    std::vector<int> fds;
    for (const auto &[fd, conn] : devices_)
        if (conn.frames && conn.frames->ready() && conn.pending.size() < kMaxPendingAnswers) fds.push_back(fd);
    return fds;
}

void Server::consumeQueuedData(int commandFd)
{
    printer_.tick(now());  // a phase that has timed out takes nothing more
    std::vector<int> open;
    for (auto &[fd, conn] : devices_)
        if (fd != commandFd && printer_.phaseOpen(conn.id)) open.push_back(fd);
    for (int fd : open) {
        // Only what is readable right now, and only up to the end of the
        // phase: a command after it keeps its place in that connection's order.
        int empty = 0;
        for (;;) {
            auto it = devices_.find(fd);
            if (it == devices_.end()) break;
            if (!printer_.phaseOpen(it->second.id) || it->second.pending.size() >= kMaxPendingAnswers) break;
            ssize_t n = receiveOne(fd, true);
            if (n < 0 || (n == 0 && ++empty >= kEmptyMessagesInDrain)) break;
        }
        flush(fd);
    }
}

void Server::readControl(int fd)
{
    auto it = controls_.find(fd);
    if (it == controls_.end()) return;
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
        ControlAnswer answer = runControl(printer_, line, now(), out);
        queue(out);
        it->second.output += answer.line + "\n";
        switch (answer.action) {
        case ControlAction::None:
            break;
        case ControlAction::Unplug: {
            closeDevice();
            std::vector<int> fds;
            for (auto &[dfd, conn] : devices_) fds.push_back(dfd);
            for (int dfd : fds) closeConnection(dfd);
            break;
        }
        case ControlAction::Replug:
            if (deviceListen_ < 0) {
                std::string error;
                if (!listenDevice(&error) || (tcpPort_ >= 0 && !listenTcp(&error)))
                    it->second.output = "error " + error + "\n";
            }
            break;
        case ControlAction::Quit:
            stop_ = true;
            break;
        }
    }
    flushControl(fd);
}

void Server::flushControl(int fd)
{
    auto it = controls_.find(fd);
    if (it == controls_.end()) return;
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
    std::optional<int64_t> next = printer_.nextDeadline();
    for (auto &[fd, conn] : devices_)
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
    while (!stop_) {
        int n = ::epoll_wait(epoll_, events.data(), int(events.size()), timeoutMs());
        if (n < 0 && errno != EINTR) {
            std::perror("zyl-virtual-printer: epoll_wait");
            return 1;
        }
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            uint32_t ev = events[i].events;
            if (fd == signals_) {
                signalfd_siginfo info;
                while (::read(signals_, &info, sizeof info) == sizeof info) stop_ = true;
            } else if (fd == deviceListen_ || fd == tcpListen_) {
                acceptDevice(fd);
            } else if (fd == controlListen_) {
                acceptControl();
            } else if (devices_.count(fd)) {
                if (ev & EPOLLOUT) flush(fd);
                if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readDevice(fd);
            } else if (controls_.count(fd)) {
                readControl(fd);
            }
        }
        // Whole messages already taken from a TCP stream get no readiness
        // event of their own.
        for (int fd : framedReady()) readDevice(fd);
        printer_.tick(now());
        flushAll();
        saveState();
    }
    // Clean shutdown: sockets go first so that nobody connects any more.
    closeDevice();
    std::vector<int> fds;
    for (auto &[fd, conn] : devices_) fds.push_back(fd);
    for (int fd : fds) closeConnection(fd);
    saveState(true);
    return 0;
}

}  // namespace zylemu
