/*
 * Bridges one USB printer's bulk pipe to a SOCK_SEQPACKET listening socket. The socket thread runs
 * an epoll loop over the listening socket, each client and an eventfd. Client messages pass
 * through receiveBatch and forward as OUT transfers, while m_phases records what was sent and
 * answered. The IN thread reads the pipe, queues InEvents under m_inMutex and signals the eventfd;
 * the socket thread takes them and routes data to the last speaker. When a phase owner disappears,
 * closeConnection calls settleAbandoned, which may take IN events directly through awaitAnswer
 * while the socket thread blocks.
 */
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

// Names the phase kind in log lines; a value outside the three cases prints as data.
const char *phaseName(DataPhaseTracker::Kind kind)
{
    switch (kind) {
    case DataPhaseTracker::Kind::Page:
        return "page";
    case DataPhaseTracker::Kind::Firmware:
        return "firmware";
    case DataPhaseTracker::Kind::ToneCurve:
        return "tone-curve";
    }
    return "data";
}

// Zero-timeout poll: true only when the peer has shut down or the socket reports a hang-up or
// error, and it never blocks the loop.
bool peerHungUp(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Fails when the path plus its terminator does not fit sun_path, for example a path of exactly
// sizeof sun_path characters.
bool setAddress(sockaddr_un &addr, const std::string &path)
{
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

const char *statusText(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Ok:
        return "ok";
    case TransferStatus::Timeout:
        return "timed out";
    case TransferStatus::Stall:
        return "stalled";
    case TransferStatus::NoDevice:
        return "no device";
    case TransferStatus::Overflow:
        return "overflow";
    case TransferStatus::Error:
        return "failed";
    }
    return "failed";
}

PrinterSession::PrinterSession(BulkPipe &pipe, SessionConfig config) : m_pipe(pipe), m_config(std::move(config))
{
    // Fixed at construction, so start renames into this path and removeSocket and the log lines
    // name the same one.
    m_path = m_config.directory + "/" + m_config.socketName;
}

PrinterSession::~PrinterSession()
{
    stop();
    if (m_epoll >= 0) ::close(m_epoll);
    if (m_wake >= 0) ::close(m_wake);
}

std::string PrinterSession::socketPath() const
{
    return m_path;
}

// The descriptor is stored as event data, and socketLoop dispatches on it; modify changes an
// already watched descriptor's events, as flush does for EPOLLOUT.
void PrinterSession::watch(int fd, uint32_t events, bool modify)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    ::epoll_ctl(m_epoll, modify ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
}

bool PrinterSession::start(std::string *error)
{
    // Both are made before any thread starts; if only one opens, the destructor closes it.
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epoll < 0 || m_wake < 0) {
        *error = std::string("epoll/eventfd: ") + std::strerror(errno);
        return false;
    }
    // Bound and listening under a hidden name first, then renamed into place:
    // whoever sees the device name can connect at once.
    const std::string temp = m_config.directory + "/." + m_config.socketName + "." + std::to_string(::getpid());
    sockaddr_un addr{};
    if (!setAddress(addr, temp)) {
        *error = "socket path too long: " + temp;
        return false;
    }
    m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ::unlink(temp.c_str());
    // The unlink just above removes a stale temporary file of the same process id so bind does not
    // fail on it; st later receives the inode of the bound socket.
    struct stat st {};
    // The steps must succeed in order; rename moves the socket onto its final name in one step, so
    // a client never sees the path before it listens. On any failure the temporary name is removed
    // and m_listen reset.
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0 ||
        ::chmod(temp.c_str(), 0660) != 0 || ::stat(temp.c_str(), &st) != 0 ||
        ::rename(temp.c_str(), m_path.c_str()) != 0) {
        *error = "cannot create " + m_path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    // Kept so removeSocket unlinks the path only while it is still this socket.
    m_inode = st.st_ino;
    watch(m_listen, EPOLLIN, false);
    watch(m_wake, EPOLLIN, false);
    m_inThread = std::thread(&PrinterSession::inLoop, this);
    m_socketThread = std::thread(&PrinterSession::socketLoop, this);
    logLine(LogLevel::Info, m_config.serial, "serving %s", m_path.c_str());
    return true;
}

void PrinterSession::stop()
{
    // Both loops read the flag; wake makes epoll_wait return at once instead of after its
    // one-second timeout.
    m_stop = true;
    if (m_wake >= 0) wake();
    // The IN thread leaves once its current read returns, since its loop checks m_stop once per
    // transfer.
    if (m_socketThread.joinable()) m_socketThread.join();
    if (m_inThread.joinable()) m_inThread.join();
    // Also when the threads never ran.
    removeSocket();
}

// Adds one to the eventfd counter; the socket thread drains it in one go, so several wakes before
// it runs cost a single wake-up.
void PrinterSession::wake()
{
    uint64_t one = 1;
    ssize_t n = ::write(m_wake, &one, sizeof one);
    (void)n;
}

void PrinterSession::removeSocket()
{
    // m_listen marks that the socket still exists, so later calls from stop, socketLoop or vanish
    // do nothing and log nothing.
    if (m_listen < 0) return;
    ::close(m_listen);
    m_listen = -1;
    // Only our own file: a re-plugged printer may already have put a new
    // socket under the same name.
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode) ::unlink(m_path.c_str());
    logLine(LogLevel::Info, m_config.serial, "removed %s", m_path.c_str());
}

void PrinterSession::socketLoop()
{
    epoll_event events[32];
    // The one-second timeout lets the loop see m_stop or m_vanished even when no event arrives.
    while (!m_stop && !m_vanished) {
        int n = ::epoll_wait(m_epoll, events, 32, 1000);
        if (n < 0 && errno != EINTR) {
            logLine(LogLevel::Error, m_config.serial, "epoll_wait: %s", std::strerror(errno));
            break;
        }
        // Stops mid-array once the printer is gone, because vanish has closed the descriptors the
        // remaining events name.
        for (int i = 0; i < n && !m_vanished; ++i) {
            const int fd = events[i].data.fd;
            const uint32_t ev = events[i].events;
            if (fd == m_wake) {
                uint64_t count;
                while (::read(m_wake, &count, sizeof count) > 0) {}
                takeInEvents();
            } else if (fd == m_listen) {
                accept();
            } else if (m_connections.count(fd)) {
                if (ev & EPOLLOUT) flush(fd);
                if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readConnection(fd);
            }
        }
    }
    // Also reached after an epoll_wait error; every remaining connection is then closed without a
    // logged reason.
    removeSocket();
    while (!m_connections.empty()) closeConnection(m_connections.begin()->first, nullptr);
}

void PrinterSession::accept()
{
    // Accepts until accept4 fails, normally with EAGAIN once the backlog is empty; failures are
    // not logged.
    for (;;) {
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        Connection c;
        // Ids start at 1 and only grow, so an fd number reused by the kernel never matches a phase
        // owner recorded for an earlier connection, and id 0 names no connection.
        c.id = m_nextId++;
        m_connections[fd] = std::move(c);
        m_connectionCount = m_connections.size();
        watch(fd, EPOLLIN | EPOLLRDHUP, false);
        logLine(LogLevel::Debug, m_config.serial, "connection %llu opened", (unsigned long long)m_connections[fd].id);
    }
}

void PrinterSession::closeConnection(int fd, const char *why)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    // A reason marks an abnormal close and is logged at Info; a plain hang-up is logged at Debug.
    if (why)
        logLine(LogLevel::Info, m_config.serial, "connection %llu closed: %s", (unsigned long long)it->second.id, why);
    else
        logLine(LogLevel::Debug, m_config.serial, "connection %llu closed", (unsigned long long)it->second.id);
    m_connections.erase(it);
    m_connectionCount = m_connections.size();
    // Keeps deliver from routing later IN data to a new connection that reuses this fd number.
    if (m_speaker == fd) m_speaker = -1;
    ::close(fd);  // also leaves the epoll set
    // This connection may have owned an announced or open phase; it is settled before the socket
    // thread reads any other client.
    settleAbandoned();
}

bool PrinterSession::alive(uint64_t connection) const
{
    for (const auto &entry : m_connections)
        if (entry.second.id == connection) return true;
    return false;
}

void PrinterSession::readConnection(int fd)
{
    // At most kReadBurst batches (64 × 8 = 512 messages) before returning to epoll, so other
    // clients and IN events get a turn.
    for (int i = 0; i < kReadBurst && !m_vanished; ++i)
        if (!receiveBatch(fd, false)) break;
}

// One 2 MiB buffer (8 × 256 KiB) is sliced so header i always receives into slice i; the headers
// are set up once and reused for every call.
PrinterSession::Batch::Batch() : bytes(new uint8_t[kBatch * kMessageBuffer])
{
    for (size_t i = 0; i < kBatch; ++i) {
        iov[i] = {bytes.get() + i * kMessageBuffer, kMessageBuffer};
        headers[i] = {};
        headers[i].msg_hdr.msg_iov = &iov[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
}

bool PrinterSession::receiveBatch(int fd, bool draining)
{
    // Two batches: messages that wait while the previous speaker is drained
    // keep their bytes. One call takes every message already queued, up to
    // a batch: the page stream costs one system call per batch, not per message.
    Batch &batch = draining ? m_drainBatch : m_batch;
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
        // MSG_TRUNC marks a message longer than kMessageBuffer whose rest is lost, so the
        // connection is closed rather than a part of it being forwarded.
        if (m.msg_hdr.msg_flags & MSG_TRUNC) {
            closeConnection(fd, "message larger than any transfer");
            return false;
        }
        // Skipped while draining, which keeps drains from nesting inside one another.
        if (!draining) {
            if (m_speaker >= 0 && m_speaker != fd) drainSpeaker();
            settleGoneOwner(fd);
            // Completing what another connection left may have found the
            // printer gone.
            if (!m_connections.count(fd)) return false;
        }
        // m_speaker follows every forwarded message, drained ones included, so the next IN data
        // goes to whoever sent last.
        m_speaker = fd;
        if (!forward(fd, static_cast<const uint8_t *>(batch.iov[i].iov_base), m.msg_len))
            return false;  // the connection (or the printer) is gone
    }
    // Five queued messages give n = 5 and false, since nothing more is waiting; a full batch of 8
    // gives true, since more may be queued.
    return n == int(kBatch);
}

void PrinterSession::drainSpeaker()
{
    // Copied first, because receiveBatch sets m_speaker on every message and closing the
    // connection sets it to -1.
    const int previous = m_speaker;
    for (int i = 0; i < kDrainLimit && m_connections.count(previous) && !m_vanished; ++i)
        if (!receiveBatch(previous, true)) break;
}

void PrinterSession::settleGoneOwner(int fd)
{
    // The connection with a phase open (or announced) has hung up, but its
    // end has not been read yet: it is read first, so that the phase is
    // settled before this message goes out.
    const std::optional<DataPhaseTracker::Phase> &phase = m_phases.open() ? m_phases.open() : m_phases.announced();
    if (!phase) return;
    for (const auto &entry : m_connections) {
        if (entry.second.id != phase->owner) continue;
        const int owner = entry.first;
        // Nothing to do when fd itself owns the phase or the owner is still connected.
        if (owner == fd || !peerHungUp(owner)) return;
        // Its last messages, then the end of the connection (read as empty).
        for (int i = 0; i < kDrainLimit && m_connections.count(owner) && !m_vanished; ++i) receiveBatch(owner, true);
        return;
    }
}

bool PrinterSession::forward(int fd, const uint8_t *data, size_t size)
{
    TransferResult r = m_pipe.write(data, size, m_config.transferTimeoutMs);
    // A stall is cleared and the whole message written once more; a second stall falls through as
    // a failure below.
    if (r.status == TransferStatus::Stall) {
        logLine(LogLevel::Info, m_config.serial, "OUT endpoint stalled; clearing the halt");
        if (m_pipe.clearHalt(true)) r = m_pipe.write(data, size, m_config.transferTimeoutMs);
    }
    // The bytes the printer took count, also of a transfer cut short.
    if (r.length > 0) m_phases.sent(m_connections[fd].id, data, r.length);
    // Any incomplete write, other than a lost device, closes only this client, with the status and
    // byte count in the reason.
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

void PrinterSession::inLoop()
{
    std::vector<uint8_t> buffer(m_config.inCapacity);
    bool stalledOnce = false;
    while (!m_stop && !m_vanished) {
        TransferResult r = m_pipe.read(buffer.data(), buffer.size(), m_config.readWaitMs);
        InEvent event{InKind::Data, {}, {}};
        switch (r.status) {
        case TransferStatus::Ok:
            stalledOnce = false;
            event.bytes.assign(buffer.begin(), buffer.begin() + long(r.length));
            break;
        case TransferStatus::Timeout:
            // A timed-out read with no bytes is the normal idle case; a partial one is delivered
            // as data.
            if (r.length == 0) continue;  // nothing to say yet
            event.bytes.assign(buffer.begin(), buffer.begin() + long(r.length));
            break;
        case TransferStatus::Stall:
            logLine(LogLevel::Info, m_config.serial, "IN endpoint stalled; clearing the halt");
            m_pipe.clearHalt(false);
            // The first stall is retried silently; a second stall before any Ok read becomes a
            // Fault.
            if (!stalledOnce) {
                stalledOnce = true;
                continue;  // one more try
            }
            stalledOnce = false;
            event = {InKind::Fault, {}, "IN endpoint stalled again"};
            break;
        case TransferStatus::NoDevice:
            event = {InKind::Vanished, {}, "IN transfer: no device"};
            break;
        case TransferStatus::Overflow:
        case TransferStatus::Error:
            event = {InKind::Fault, {}, std::string("IN transfer ") + statusText(r.status)};
            break;
        }
        {
            // notify_all wakes awaitAnswer if the socket thread is blocked there, and wake covers
            // the epoll loop.
            std::lock_guard<std::mutex> lock(m_inMutex);
            m_inEvents.push_back(std::move(event));
        }
        m_inReady.notify_all();
        wake();
        if (r.status == TransferStatus::NoDevice) return;
        if (r.status != TransferStatus::Ok && r.status != TransferStatus::Timeout)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no busy loop on a broken endpoint
    }
}

void PrinterSession::takeInEvents()
{
    // One at a time: handling one may wait for the next (settleAbandoned).
    while (!m_vanished) {
        InEvent event;
        {
            std::lock_guard<std::mutex> lock(m_inMutex);
            if (m_inEvents.empty()) return;
            event = std::move(m_inEvents.front());
            m_inEvents.pop_front();
        }
        // The lock is already released here, since handling may take further events through
        // awaitAnswer, which locks m_inMutex itself.
        handleInEvent(event);
    }
}

void PrinterSession::handleInEvent(InEvent &e)
{
    switch (e.kind) {
    case InKind::Data:
        deliver(std::move(e.bytes));
        break;
    case InKind::Fault:
        if (m_speaker >= 0)
            closeConnection(m_speaker, e.reason.c_str());
        else
            logLine(LogLevel::Info, m_config.serial, "%s", e.reason.c_str());
        break;
    case InKind::Vanished:
        vanish(e.reason.c_str());
        break;
    }
}

void PrinterSession::deliver(std::vector<uint8_t> bytes)
{
    m_phases.answered(bytes.data(), bytes.size());
    // The answer that opened a phase for a client already gone.
    if (m_phases.open() && !alive(m_phases.open()->owner)) {
        settleAbandoned();
        return;
    }
    auto it = m_connections.find(m_speaker);
    // With no speaker (never set, or reset by closeConnection) the data is logged at Debug and
    // discarded.
    if (it == m_connections.end()) {
        logLine(LogLevel::Debug, m_config.serial, "IN transfer of %zu bytes with nobody waiting; dropped",
                bytes.size());
        return;
    }
    Connection &c = it->second;
    logLine(LogLevel::Debug, m_config.serial, "IN transfer of %zu bytes to connection %llu", bytes.size(),
            (unsigned long long)c.id);
    // Past 4096 unread answers the client is dropped rather than the queue growing without limit.
    if (c.pending.size() >= kMaxPending) {
        closeConnection(m_speaker, "client does not read its answers");
        return;
    }
    c.pending.push_back(std::move(bytes));
    flush(m_speaker);
}

void PrinterSession::flush(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    Connection &c = it->second;
    // Whole messages go out in order; a SOCK_SEQPACKET send takes a message as one record, so each
    // one is either sent or left queued.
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

bool PrinterSession::awaitAnswer(int timeoutMs, std::vector<uint8_t> &answer)
{
    // A timeoutMs of 0 gives a deadline already reached, so wait_until only checks the queue once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_inMutex);
    if (!m_inReady.wait_until(lock, deadline, [&] { return !m_inEvents.empty(); })) return false;
    // Takes the front event whatever its kind, so a Fault or Vanished is consumed here instead of
    // by takeInEvents.
    InEvent event = std::move(m_inEvents.front());
    m_inEvents.pop_front();
    lock.unlock();
    if (event.kind == InKind::Data) {
        answer = std::move(event.bytes);
        return true;
    }
    // Unlike in handleInEvent, a Fault here closes no connection; it is only logged and counts as
    // no answer.
    if (event.kind == InKind::Vanished)
        vanish(event.reason.c_str());
    else
        logLine(LogLevel::Info, m_config.serial, "%s", event.reason.c_str());
    return false;
}

bool PrinterSession::answerQueued()
{
    std::lock_guard<std::mutex> lock(m_inMutex);
    return !m_inEvents.empty();
}

void PrinterSession::dropQueuedAnswers()
{
    std::vector<uint8_t> answer;
    while (!m_vanished && answerQueued())
        if (awaitAnswer(0, answer))
            logLine(LogLevel::Debug, m_config.serial, "IN transfer of %zu bytes with nobody waiting; dropped",
                    answer.size());
}

void PrinterSession::settleAbandoned()
{
    // m_settling blocks re-entry: finishAbandoned and awaitAnswer can reach vanish and
    // closeConnection, which call back here.
    if (m_stop || m_vanished || m_settling) return;
    m_settling = true;
    // A command that opens a phase went out and its client went away before
    // the answer: the answer decides whether the printer now expects data,
    // so nothing else goes out before it.
    if (m_phases.announced() && !alive(m_phases.announced()->owner)) {
        std::vector<uint8_t> answer;
        // Waits up to transferTimeoutMs; without an answer the printer's state is unknown, so the
        // tracker is reset.
        if (awaitAnswer(m_config.transferTimeoutMs, answer))
            m_phases.answered(answer.data(), answer.size());
        else
            m_phases.reset();
    }
    if (!m_vanished && m_phases.open() && !alive(m_phases.open()->owner)) finishAbandoned(*m_phases.open());
    m_settling = false;
}

void PrinterSession::finishAbandoned(DataPhaseTracker::Phase phase)
{
    const auto owner = (unsigned long long)phase.owner;
    const uint32_t missing = phase.remaining;
    // Firmware and tone-curve data get no filler: the tracker is cleared and the printer
    // soft-reset, and the result is only logged.
    if (phase.kind != DataPhaseTracker::Kind::Page) {
        m_phases.reset();
        const bool reset = m_pipe.softReset();
        logLine(LogLevel::Info, m_config.serial,
                "connection %llu went away %u bytes short of its %s data; not completed (it would be written into "
                "the printer); soft reset %s",
                owner, missing, phaseName(phase.kind), reset ? "done" : "refused");
        return;
    }
    // Old answers are dropped first, so any answer seen during the fill below can only have come
    // after it started.
    dropQueuedAnswers();
    // One chunk of fill is reused for every write; for example, 150000 missing bytes go out as
    // 65536, 65536 and 18928.
    const std::vector<uint8_t> white(std::min<size_t>(missing, kFillChunk), kWhite);
    for (uint32_t left = missing; left > 0 && !m_vanished;) {
        const size_t n = std::min<size_t>(left, kFillChunk);
        const TransferResult r = m_pipe.write(white.data(), n, m_config.transferTimeoutMs);
        if (r.status == TransferStatus::NoDevice) {
            vanish("OUT transfer: no device");
            return;
        }
        // A short or failed write leaves the page incomplete: the tracker is reset and no cancel
        // is sent.
        if (r.status != TransferStatus::Ok || r.length != n) {
            m_phases.reset();
            logLine(LogLevel::Info, m_config.serial,
                    "connection %llu went away %u bytes short of its page (job %u); completing it failed: OUT "
                    "transfer %s",
                    owner, missing, unsigned(phase.job), statusText(r.status));
            return;
        }
        m_phases.sent(0, white.data(), n);
        left -= uint32_t(n);
        // Page data gets no answer: an answer means the printer had left the
        // phase already (its own time-out) and took the white as commands.
        if (answerQueued()) {
            m_phases.reset();
            dropQueuedAnswers();
            logLine(LogLevel::Info, m_config.serial,
                    "connection %llu went away %u bytes short of its page (job %u); the printer answered while it "
                    "was completed, so it no longer waited for the page",
                    owner, missing, unsigned(phase.job));
            return;
        }
    }
    if (m_vanished) return;
    // After the fill, cancelCommand writes the kCancelCommandSize bytes of the cancel command for
    // phase.job.
    uint8_t cancel[kCancelCommandSize];
    cancelCommand(phase.job, cancel);
    const TransferResult r = m_pipe.write(cancel, sizeof cancel, m_config.transferTimeoutMs);
    std::vector<uint8_t> answer;
    // The answer is awaited only after a complete Ok write; acknowledged means a non-empty answer
    // whose first byte is 1.
    const bool answered = r.status == TransferStatus::Ok && awaitAnswer(m_config.transferTimeoutMs, answer);
    if (r.status == TransferStatus::NoDevice) vanish("OUT transfer: no device");
    logLine(LogLevel::Info, m_config.serial,
            "connection %llu went away %u bytes short of its page (job %u): completed with white, job cancel %s", owner,
            missing, unsigned(phase.job),
            answered && !answer.empty() && answer[0] == 1 ? "acknowledged" : "not acknowledged");
}

void PrinterSession::vanish(const char *why)
{
    // Runs once; m_vanished is set before the connections close, so their settleAbandoned calls
    // return at once.
    if (m_vanished) return;
    logLine(LogLevel::Info, m_config.serial, "printer gone (%s)", why);
    m_vanished = true;
    removeSocket();
    while (!m_connections.empty()) closeConnection(m_connections.begin()->first, nullptr);
}

}  // namespace zylbroker
