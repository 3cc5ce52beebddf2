// One transfer on a pipe descriptor, waiting in poll() on the pipe and on the
// worker's cancel descriptor (an eventfd), so an abandoned worker can be told
// to give up without touching the pipe.

#include "platform/platform.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zyl::platform {

CancelToken::CancelToken() : m_native(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelToken::~CancelToken()
{
    if (m_native >= 0) ::close(static_cast<int>(m_native));
}

void CancelToken::signal()
{
    m_signalled.store(true);
    if (m_native >= 0) {
        uint64_t one = 1;
        ssize_t n = ::write(static_cast<int>(m_native), &one, sizeof one);
        (void)n;
    }
}

namespace {

// Waits until the pipe is ready for `events`, at most waitMs (-1: without
// limit). Returns the pipe's revents, 0 when the time ran out, or -1 when
// cancelled or on error.
int waitReady(int fd, short events, CancelToken *cancel, int waitMs)
{
    pollfd fds[2] = {{fd, static_cast<short>(events | POLLRDHUP), 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (cancel != nullptr && cancel->valid()) {
        fds[1].fd = static_cast<int>(cancel->nativeHandle());
        count = 2;
    }
    const uint64_t deadline = waitMs < 0 ? 0 : steadyMilliseconds() + static_cast<uint64_t>(waitMs);
    int timeout = waitMs;
    for (;;) {
        int rc = ::poll(fds, count, timeout);
        if (rc < 0) {
            if (errno != EINTR) return -1;
            if (waitMs >= 0) {
                const uint64_t now = steadyMilliseconds();
                timeout = now >= deadline ? 0 : static_cast<int>(deadline - now);
            }
            continue;
        }
        if (rc == 0) return 0;
        if (count == 2 && (fds[1].revents & POLLIN)) return -1;
        if (fds[0].revents & POLLNVAL) return -1;
        if (fds[0].revents != 0) return fds[0].revents;
    }
}

}  // namespace

long pipeRead(intptr_t pipe, void *buffer, size_t size, CancelToken *cancel, int waitMs)
{
    const int fd = static_cast<int>(pipe);
    if (pipe < 0 || buffer == nullptr) return -1;
    int revents = waitReady(fd, POLLIN, cancel, waitMs);
    if (revents == 0) return kPipeNotReady;
    if (revents < 0) return -1;
    if (!(revents & POLLIN)) return -1;  // hang-up or error without data: the device is gone
    ssize_t n;
    do {
        n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == ENOTSOCK) n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    if (n == 0) {
        // Zero bytes: a zero-length transfer only while the peer is connected.
        pollfd check{fd, POLLRDHUP, 0};
        if (::poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLRDHUP | POLLERR))) return -1;
    }
    return static_cast<long>(n);
}

long pipeWrite(intptr_t pipe, const void *buffer, size_t size, CancelToken *cancel, int waitMs)
{
    const int fd = static_cast<int>(pipe);
    if (pipe < 0 || (buffer == nullptr && size > 0)) return -1;
    if (cancel != nullptr && cancel->signalled()) return -1;
    // A socket with room takes the message at once: no wait needed. Only
    // when it is full does the write wait for room (or the cancel signal).
    ssize_t sent;
    do {
        sent = ::send(fd, buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTSOCK) return -1;
    // A bounded wait must not end in a write that blocks past it: only a
    // socket's write can be tried without blocking, and one that still finds
    // no room leaves the transfer untouched.
    const bool bounded = waitMs >= 0;
    if (bounded && errno == ENOTSOCK) return kPipeNotReady;
    int revents = waitReady(fd, POLLOUT, cancel, waitMs);
    if (revents == 0) return kPipeNotReady;
    if (revents < 0 || !(revents & POLLOUT)) return -1;
    ssize_t n;
    do {
        n = ::send(fd, buffer, size, MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0));
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && bounded && (errno == EAGAIN || errno == EWOULDBLOCK)) return kPipeNotReady;
    return n < 0 ? -1 : static_cast<long>(n);
}

}  // namespace zyl::platform
