/*
 * Sends one command line over a Unix stream socket and returns the first reply line without its
 * newline. Any failure, a timeout, or the peer closing first gives nullopt. The timeout covers
 * only the wait for the answer, not connect or send.
 */
#include "control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zylemu {

std::optional<std::string> controlRequest(const std::string &path, const std::string &command, int timeoutMs)
{
    sockaddr_un addr{};
    // The path must fit together with its terminating NUL; longer paths are refused rather than
    // cut.
    if (path.size() >= sizeof addr.sun_path) return std::nullopt;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Closer closes fd on every return path.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return std::nullopt;
    std::string line = command + "\n";
    for (size_t sent = 0; sent < line.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        sent += static_cast<size_t>(n);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answer;
    for (;;) {
        // The remaining time is recomputed each round, so EINTR retries and partial reads all
        // share one deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        answer.append(buffer, static_cast<size_t>(n));
        size_t newline = answer.find('\n');
        // Bytes after the first newline are discarded.
        if (newline != std::string::npos) return answer.substr(0, newline);
    }
}

}  // namespace zylemu
