/*
 * Wraps one Unix SEQPACKET socket so that each send and each receive moves exactly one whole
 * message. The object owns the descriptor and closes it, moves hand it over, and peerClosed
 * records a hang-up seen by receive. connect must succeed before send or receive, which both fail
 * at once on an unconnected object.
 */
#include "seqpacket_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zylemu {

SeqpacketClient::~SeqpacketClient()
{
    close();
}

// The moved-from object keeps no descriptor, so its destructor closes nothing.
SeqpacketClient::SeqpacketClient(SeqpacketClient &&other) noexcept : m_fd(other.m_fd), m_peerClosed(other.m_peerClosed)
{
    other.m_fd = -1;
}

SeqpacketClient &SeqpacketClient::operator=(SeqpacketClient &&other) noexcept
{
    if (this != &other) {
        // The descriptor held here is closed before the other one is taken over.
        close();
        m_fd = other.m_fd;
        m_peerClosed = other.m_peerClosed;
        other.m_fd = -1;
    }
    return *this;
}

bool SeqpacketClient::connect(const std::string &path)
{
    close();
    m_peerClosed = false;
    sockaddr_un addr{};
    // The path and its terminating zero must both fit in sun_path, so a path as long as the array
    // is refused.
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void SeqpacketClient::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool SeqpacketClient::send(const uint8_t *data, size_t size)
{
    if (m_fd < 0) return false;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a partial
        // send counts as a failure.
        ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(size);
    }
}

std::optional<std::vector<uint8_t>> SeqpacketClient::receive(int timeoutMs)
{
    if (m_fd < 0) return std::nullopt;
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // Zero is a time-out and a negative value a poll error; neither marks the peer closed.
    if (ready <= 0) return std::nullopt;
    // SEQPACKET drops the rest of a message longer than this buffer, so only its first 65536 bytes
    // are returned.
    std::vector<uint8_t> buffer(65536);
    ssize_t n;
    do n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Any receive error is taken as a lost connection.
        m_peerClosed = true;
        return std::nullopt;
    }
    if (n == 0) {
        // Either an empty message or the end of the connection.
        pollfd q{m_fd, POLLIN, 0};
        if (::poll(&q, 1, 0) > 0 && (q.revents & POLLHUP)) {
            // A zero-length message may still sit in front of the hang-up;
            // the peer closed when nothing but the hang-up remains.
            char probe;
            if (::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                m_peerClosed = true;
                return std::nullopt;
            }
        }
        return std::vector<uint8_t>{};
    }
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

}  // namespace zylemu
