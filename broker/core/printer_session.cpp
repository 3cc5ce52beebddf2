#include "printer_session.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "log.h"

namespace zylbroker {

namespace {


// Answers that may wait for a client that does not read them.
constexpr size_t kMaxPending = 4096;
// Messages read from one connection before the loop looks at the others.
constexpr int kReadBurst = 64;
// Messages of the previous speaker forwarded ahead of another connection's.
constexpr int kDrainLimit = 4096;

bool peerHungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool setAddress(sockaddr_un &addr, const std::string &path) {
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

const char *statusText(TransferStatus status) {
    switch (status) {
    case TransferStatus::Ok: return "ok";
    case TransferStatus::Timeout: return "timed out";
    case TransferStatus::Stall: return "stalled";
    case TransferStatus::NoDevice: return "no device";
    case TransferStatus::Overflow: return "overflow";
    case TransferStatus::Error: return "failed";
    }
    return "failed";
}

PrinterSession::PrinterSession(BulkPipe &pipe, SessionConfig config)
    : pipe_(pipe), config_(std::move(config)) {
    path_ = config_.directory + "/" + config_.socketName;
}

PrinterSession::~PrinterSession() {
    stop();
    if (epoll_ >= 0) ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
}

std::string PrinterSession::socketPath() const { return path_; }

void PrinterSession::watch(int fd, uint32_t events, bool modify) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_, modify ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
}

bool PrinterSession::start(std::string *error) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wake_ < 0) {
        *error = std::string("epoll/eventfd: ") + std::strerror(errno);
        return false;
    }
    // Bound and listening under a hidden name first, then renamed into place:
    // whoever sees the device name can connect at once.
    const std::string temp = config_.directory + "/." + config_.socketName + "." + std::to_string(::getpid());
    sockaddr_un addr{};
    if (!setAddress(addr, temp)) {
        *error = "socket path too long: " + temp;
        return false;
    }
    listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_ < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ::unlink(temp.c_str());
    struct stat st{};
    if (::bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listen_, 64) != 0 ||
        ::chmod(temp.c_str(), 0660) != 0 || ::stat(temp.c_str(), &st) != 0 ||
        ::rename(temp.c_str(), path_.c_str()) != 0) {
        *error = "cannot create " + path_ + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    inode_ = st.st_ino;
    watch(listen_, EPOLLIN, false);
    watch(wake_, EPOLLIN, false);
    inThread_ = std::thread(&PrinterSession::inLoop, this);
    socketThread_ = std::thread(&PrinterSession::socketLoop, this);
    logLine(LogLevel::Info, config_.serial, "serving %s", path_.c_str());
    return true;
}

void PrinterSession::stop() {
    stop_ = true;
    if (wake_ >= 0) wake();
    if (socketThread_.joinable()) socketThread_.join();
    if (inThread_.joinable()) inThread_.join();
    // Also when the threads never ran.
    removeSocket();
}

void PrinterSession::wake() {
    uint64_t one = 1;
    ssize_t n = ::write(wake_, &one, sizeof one);
    (void)n;
}

void PrinterSession::removeSocket() {
    if (listen_ < 0) return;
    ::close(listen_);
    listen_ = -1;
    // Only our own file: a re-plugged printer may already have put a new
    // socket under the same name.
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
    logLine(LogLevel::Info, config_.serial, "removed %s", path_.c_str());
}

void PrinterSession::socketLoop() {
    epoll_event events[32];
    while (!stop_ && !vanished_) {
        int n = ::epoll_wait(epoll_, events, 32, 1000);
        if (n < 0 && errno != EINTR) {
            logLine(LogLevel::Error, config_.serial, "epoll_wait: %s", std::strerror(errno));
            break;
        }
        for (int i = 0; i < n && !vanished_; ++i) {
            const int fd = events[i].data.fd;
            const uint32_t ev = events[i].events;
            if (fd == wake_) {
                uint64_t count;
                while (::read(wake_, &count, sizeof count) > 0) {
                }
                takeInEvents();
            } else if (fd == listen_) {
                accept();
            } else if (connections_.count(fd)) {
                if (ev & EPOLLOUT) flush(fd);
                if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readConnection(fd);
            }
        }
    }
    removeSocket();
    while (!connections_.empty()) closeConnection(connections_.begin()->first, nullptr);
}

void PrinterSession::accept() {
    for (;;) {
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        Connection c;
        c.id = nextId_++;
        connections_[fd] = std::move(c);
        connectionCount_ = connections_.size();
        watch(fd, EPOLLIN | EPOLLRDHUP, false);
        logLine(LogLevel::Debug, config_.serial, "connection %llu opened", (unsigned long long)connections_[fd].id);
    }
}

void PrinterSession::closeConnection(int fd, const char *why) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    if (why)
        logLine(LogLevel::Info, config_.serial, "connection %llu closed: %s", (unsigned long long)it->second.id, why);
    else
        logLine(LogLevel::Debug, config_.serial, "connection %llu closed", (unsigned long long)it->second.id);
    connections_.erase(it);
    connectionCount_ = connections_.size();
    if (speaker_ == fd) speaker_ = -1;
    ::close(fd);  // also leaves the epoll set
}

void PrinterSession::readConnection(int fd) {
    for (int i = 0; i < kReadBurst && !vanished_; ++i)
        if (!receiveBatch(fd, false)) break;
}

PrinterSession::Batch::Batch() : bytes(new uint8_t[kBatch * kMessageBuffer]) {
    for (size_t i = 0; i < kBatch; ++i) {
        iov[i] = {bytes.get() + i * kMessageBuffer, kMessageBuffer};
        headers[i] = {};
        headers[i].msg_hdr.msg_iov = &iov[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
}

bool PrinterSession::receiveBatch(int fd, bool draining) {
    // Two batches: messages that wait while the previous speaker is drained
    // keep their bytes. One call takes every message already queued, up to
    // a batch: the page stream costs one system call per batch, not per message.
    Batch &batch = draining ? drainBatch_ : batch_;
    int n;
    do n = ::recvmmsg(fd, batch.headers, kBatch, MSG_DONTWAIT, nullptr);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
        closeConnection(fd, nullptr);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const mmsghdr &m = batch.headers[i];
        // The end of the connection reads as empty messages; a real empty
        // message is told apart by the peer still being there.
        if (m.msg_len == 0 && peerHungUp(fd)) {
            closeConnection(fd, nullptr);
            return false;
        }
        if (m.msg_hdr.msg_flags & MSG_TRUNC) {
            closeConnection(fd, "message larger than any transfer");
            return false;
        }
        if (!draining && speaker_ >= 0 && speaker_ != fd) drainSpeaker();
        speaker_ = fd;
        if (!forward(fd, static_cast<const uint8_t *>(batch.iov[i].iov_base), m.msg_len))
            return false;  // the connection (or the printer) is gone
    }
    return n == int(kBatch);
}

void PrinterSession::drainSpeaker() {
    const int previous = speaker_;
    for (int i = 0; i < kDrainLimit && connections_.count(previous) && !vanished_; ++i)
        if (!receiveBatch(previous, true)) break;
}

bool PrinterSession::forward(int fd, const uint8_t *data, size_t size) {
    TransferResult r = pipe_.write(data, size, config_.transferTimeoutMs);
    if (r.status == TransferStatus::Stall) {
        logLine(LogLevel::Info, config_.serial, "OUT endpoint stalled; clearing the halt");
        if (pipe_.clearHalt(true)) r = pipe_.write(data, size, config_.transferTimeoutMs);
    }
    if (r.status == TransferStatus::Ok && r.length == size) return true;
    if (r.status == TransferStatus::NoDevice) {
        vanish("OUT transfer: no device");
        return false;
    }
    char why[96];
    std::snprintf(why, sizeof why, "OUT transfer of %zu bytes %s after %zu", size, statusText(r.status), r.length);
    closeConnection(fd, why);
    return false;
}

void PrinterSession::inLoop() {
    std::vector<uint8_t> buffer(config_.inCapacity);
    bool stalledOnce = false;
    while (!stop_ && !vanished_) {
        TransferResult r = pipe_.read(buffer.data(), buffer.size(), config_.readWaitMs);
        InEvent event{InKind::Data, {}, {}};
        switch (r.status) {
        case TransferStatus::Ok:
            stalledOnce = false;
            event.bytes.assign(buffer.begin(), buffer.begin() + long(r.length));
            break;
        case TransferStatus::Timeout:
            if (r.length == 0) continue;  // nothing to say yet
            event.bytes.assign(buffer.begin(), buffer.begin() + long(r.length));
            break;
        case TransferStatus::Stall:
            logLine(LogLevel::Info, config_.serial, "IN endpoint stalled; clearing the halt");
            pipe_.clearHalt(false);
            if (!stalledOnce) {
                stalledOnce = true;
                continue;  // one more try
            }
            stalledOnce = false;
            event = {InKind::Fault, {}, "IN endpoint stalled again"};
            break;
        case TransferStatus::NoDevice: event = {InKind::Vanished, {}, "IN transfer: no device"}; break;
        case TransferStatus::Overflow:
        case TransferStatus::Error:
            event = {InKind::Fault, {}, std::string("IN transfer ") + statusText(r.status)};
            break;
        }
        {
            std::lock_guard<std::mutex> lock(inMutex_);
            inEvents_.push_back(std::move(event));
        }
        wake();
        if (r.status == TransferStatus::NoDevice) return;
        if (r.status != TransferStatus::Ok && r.status != TransferStatus::Timeout)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no busy loop on a broken endpoint
    }
}

void PrinterSession::takeInEvents() {
    std::deque<InEvent> events;
    {
        std::lock_guard<std::mutex> lock(inMutex_);
        events.swap(inEvents_);
    }
    for (InEvent &e : events) {
        if (vanished_) return;
        switch (e.kind) {
        case InKind::Data: deliver(std::move(e.bytes)); break;
        case InKind::Fault:
            if (speaker_ >= 0)
                closeConnection(speaker_, e.reason.c_str());
            else
                logLine(LogLevel::Info, config_.serial, "%s", e.reason.c_str());
            break;
        case InKind::Vanished: vanish(e.reason.c_str()); break;
        }
    }
}

void PrinterSession::deliver(std::vector<uint8_t> bytes) {
    auto it = connections_.find(speaker_);
    if (it == connections_.end()) {
        logLine(LogLevel::Debug, config_.serial, "IN transfer of %zu bytes with nobody waiting; dropped", bytes.size());
        return;
    }
    Connection &c = it->second;
    logLine(LogLevel::Debug, config_.serial, "IN transfer of %zu bytes to connection %llu", bytes.size(),
            (unsigned long long)c.id);
    if (c.pending.size() >= kMaxPending) {
        closeConnection(speaker_, "client does not read its answers");
        return;
    }
    c.pending.push_back(std::move(bytes));
    flush(speaker_);
}

void PrinterSession::flush(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection &c = it->second;
    while (!c.pending.empty()) {
        const std::vector<uint8_t> &m = c.pending.front();
        ssize_t n = ::send(fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) {
            c.pending.clear();  // the peer is gone; its hang-up is seen on read
            break;
        }
        c.pending.pop_front();
    }
    const bool wantOut = !c.pending.empty();
    if (wantOut != c.watchingOut) {
        c.watchingOut = wantOut;
        watch(fd, EPOLLIN | EPOLLRDHUP | (wantOut ? EPOLLOUT : 0u), true);
    }
}

void PrinterSession::vanish(const char *why) {
    if (vanished_) return;
    logLine(LogLevel::Info, config_.serial, "printer gone (%s)", why);
    vanished_ = true;
    removeSocket();
    while (!connections_.empty()) closeConnection(connections_.begin()->first, nullptr);
}

}  // namespace zylbroker
