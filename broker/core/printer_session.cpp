#include "printer_session.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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
// White page data, sent in transfers of this size to complete an abandoned page.
constexpr size_t kFillChunk = 64 * 1024;
constexpr uint8_t kWhite = 0xFF;

const char *phaseName(DataPhaseTracker::Kind kind) {
    switch (kind) {
    case DataPhaseTracker::Kind::Page: return "page";
    case DataPhaseTracker::Kind::Firmware: return "firmware";
    case DataPhaseTracker::Kind::ToneCurve: return "tone-curve";
    }
    return "data";
}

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
    settleAbandoned();
}

bool PrinterSession::alive(uint64_t connection) const {
    for (const auto &entry : connections_)
        if (entry.second.id == connection) return true;
    return false;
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
        if (!draining) {
            if (speaker_ >= 0 && speaker_ != fd) drainSpeaker();
            settleGoneOwner(fd);
            // Completing what another connection left may have found the
            // printer gone.
            if (!connections_.count(fd)) return false;
        }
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

void PrinterSession::settleGoneOwner(int fd) {
    // The connection with a phase open (or announced) has hung up, but its
    // end has not been read yet: it is read first, so that the phase is
    // settled before this message goes out.
    const std::optional<DataPhaseTracker::Phase> &phase = phases_.open() ? phases_.open() : phases_.announced();
    if (!phase) return;
    for (const auto &entry : connections_) {
        if (entry.second.id != phase->owner) continue;
        const int owner = entry.first;
        if (owner == fd || !peerHungUp(owner)) return;
        // Its last messages, then the end of the connection (read as empty).
        for (int i = 0; i < kDrainLimit && connections_.count(owner) && !vanished_; ++i) receiveBatch(owner, true);
        return;
    }
}

bool PrinterSession::forward(int fd, const uint8_t *data, size_t size) {
    TransferResult r = pipe_.write(data, size, config_.transferTimeoutMs);
    if (r.status == TransferStatus::Stall) {
        logLine(LogLevel::Info, config_.serial, "OUT endpoint stalled; clearing the halt");
        if (pipe_.clearHalt(true)) r = pipe_.write(data, size, config_.transferTimeoutMs);
    }
    // The bytes the printer took count, also of a transfer cut short.
    if (r.length > 0) phases_.sent(connections_[fd].id, data, r.length);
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
        inReady_.notify_all();
        wake();
        if (r.status == TransferStatus::NoDevice) return;
        if (r.status != TransferStatus::Ok && r.status != TransferStatus::Timeout)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no busy loop on a broken endpoint
    }
}

void PrinterSession::takeInEvents() {
    // One at a time: handling one may wait for the next (settleAbandoned).
    while (!vanished_) {
        InEvent event;
        {
            std::lock_guard<std::mutex> lock(inMutex_);
            if (inEvents_.empty()) return;
            event = std::move(inEvents_.front());
            inEvents_.pop_front();
        }
        handleInEvent(event);
    }
}

void PrinterSession::handleInEvent(InEvent &e) {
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

void PrinterSession::deliver(std::vector<uint8_t> bytes) {
    phases_.answered(bytes.data(), bytes.size());
    // The answer that opened a phase for a client already gone.
    if (phases_.open() && !alive(phases_.open()->owner)) {
        settleAbandoned();
        return;
    }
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

bool PrinterSession::awaitAnswer(int timeoutMs, std::vector<uint8_t> &answer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(inMutex_);
    if (!inReady_.wait_until(lock, deadline, [&] { return !inEvents_.empty(); })) return false;
    InEvent event = std::move(inEvents_.front());
    inEvents_.pop_front();
    lock.unlock();
    if (event.kind == InKind::Data) {
        answer = std::move(event.bytes);
        return true;
    }
    if (event.kind == InKind::Vanished) vanish(event.reason.c_str());
    else logLine(LogLevel::Info, config_.serial, "%s", event.reason.c_str());
    return false;
}

bool PrinterSession::answerQueued() {
    std::lock_guard<std::mutex> lock(inMutex_);
    return !inEvents_.empty();
}

void PrinterSession::dropQueuedAnswers() {
    std::vector<uint8_t> answer;
    while (!vanished_ && answerQueued())
        if (awaitAnswer(0, answer))
            logLine(LogLevel::Debug, config_.serial, "IN transfer of %zu bytes with nobody waiting; dropped", answer.size());
}

void PrinterSession::settleAbandoned() {
    if (stop_ || vanished_ || settling_) return;
    settling_ = true;
    // A command that opens a phase went out and its client went away before
    // the answer: the answer decides whether the printer now expects data,
    // so nothing else goes out before it.
    if (phases_.announced() && !alive(phases_.announced()->owner)) {
        std::vector<uint8_t> answer;
        if (awaitAnswer(config_.transferTimeoutMs, answer))
            phases_.answered(answer.data(), answer.size());
        else
            phases_.reset();
    }
    if (!vanished_ && phases_.open() && !alive(phases_.open()->owner)) finishAbandoned(*phases_.open());
    settling_ = false;
}

void PrinterSession::finishAbandoned(DataPhaseTracker::Phase phase) {
    const auto owner = (unsigned long long)phase.owner;
    const uint32_t missing = phase.remaining;
    if (phase.kind != DataPhaseTracker::Kind::Page) {
        phases_.reset();
        const bool reset = pipe_.softReset();
        logLine(LogLevel::Info, config_.serial,
                "connection %llu went away %u bytes short of its %s data; not completed (it would be written into "
                "the printer); soft reset %s",
                owner, missing, phaseName(phase.kind), reset ? "done" : "refused");
        return;
    }
    dropQueuedAnswers();
    const std::vector<uint8_t> white(std::min<size_t>(missing, kFillChunk), kWhite);
    for (uint32_t left = missing; left > 0 && !vanished_;) {
        const size_t n = std::min<size_t>(left, kFillChunk);
        const TransferResult r = pipe_.write(white.data(), n, config_.transferTimeoutMs);
        if (r.status == TransferStatus::NoDevice) {
            vanish("OUT transfer: no device");
            return;
        }
        if (r.status != TransferStatus::Ok || r.length != n) {
            phases_.reset();
            logLine(LogLevel::Info, config_.serial,
                    "connection %llu went away %u bytes short of its page (job %u); completing it failed: OUT "
                    "transfer %s",
                    owner, missing, unsigned(phase.job), statusText(r.status));
            return;
        }
        phases_.sent(0, white.data(), n);
        left -= uint32_t(n);
        // Page data gets no answer: an answer means the printer had left the
        // phase already (its own time-out) and took the white as commands.
        if (answerQueued()) {
            phases_.reset();
            dropQueuedAnswers();
            logLine(LogLevel::Info, config_.serial,
                    "connection %llu went away %u bytes short of its page (job %u); the printer answered while it "
                    "was completed, so it no longer waited for the page",
                    owner, missing, unsigned(phase.job));
            return;
        }
    }
    if (vanished_) return;
    uint8_t cancel[kCancelCommandSize];
    cancelCommand(phase.job, cancel);
    const TransferResult r = pipe_.write(cancel, sizeof cancel, config_.transferTimeoutMs);
    std::vector<uint8_t> answer;
    const bool answered = r.status == TransferStatus::Ok && awaitAnswer(config_.transferTimeoutMs, answer);
    if (r.status == TransferStatus::NoDevice) vanish("OUT transfer: no device");
    logLine(LogLevel::Info, config_.serial,
            "connection %llu went away %u bytes short of its page (job %u): completed with white, job cancel %s",
            owner, missing, unsigned(phase.job),
            answered && !answer.empty() && answer[0] == 1 ? "acknowledged" : "not acknowledged");
}

void PrinterSession::vanish(const char *why) {
    if (vanished_) return;
    logLine(LogLevel::Info, config_.serial, "printer gone (%s)", why);
    vanished_ = true;
    removeSocket();
    while (!connections_.empty()) closeConnection(connections_.begin()->first, nullptr);
}

}  // namespace zylbroker
