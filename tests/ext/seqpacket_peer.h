// A minimal device for the device-access tests: a SOCK_SEQPACKET socket
// that listens under a given file name and answers every message with the
// same bytes (one message back per message received). It can close all its
// connections (the peer goes away) and remove its socket file (unplug).
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zyl::test {

class SeqpacketPeer {
public:
    explicit SeqpacketPeer(std::string path) : m_path(std::move(path))
    {
        m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (m_listener < 0 || m_path.size() >= sizeof addr.sun_path) throw std::runtime_error("peer socket");
        std::memcpy(addr.sun_path, m_path.c_str(), m_path.size());
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 256) != 0)
            throw std::runtime_error("peer bind/listen " + m_path);
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }

    ~SeqpacketPeer()
    {
        uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
        m_thread.join();
        closeConnections();
        ::close(m_listener);
        ::close(m_wake);
        ::unlink(m_path.c_str());
    }

    SeqpacketPeer(const SeqpacketPeer &) = delete;
    SeqpacketPeer &operator=(const SeqpacketPeer &) = delete;

    // The peer closes every accepted connection (the printer went away).
    void closeConnections()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_connections) ::close(fd);
        m_connections.clear();
    }

    // The socket file disappears (unplugged); connections stay open.
    void removeSocketFile() { ::unlink(m_path.c_str()); }

    int accepted() const { return m_accepted.load(); }

    // Waits (up to two seconds) until `n` connections were accepted.
    bool waitAccepted(int n) const
    {
        for (int i = 0; i < 200 && m_accepted.load() < n; ++i) ::usleep(10000);
        return m_accepted.load() >= n;
    }
    const std::string &path() const { return m_path; }

private:
    void run()
    {
        std::vector<char> buf(1 << 16);
        for (;;) {
            std::vector<pollfd> fds = {{m_wake, POLLIN, 0}, {m_listener, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (int fd : m_connections) fds.push_back({fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) < 0) continue;
            if (fds[0].revents) return;
            if (fds[1].revents & POLLIN) {
                int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_connections.push_back(fd);
                    ++m_accepted;
                }
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                auto it = std::find(m_connections.begin(), m_connections.end(), fds[i].fd);
                if (it == m_connections.end()) continue;  // closed meanwhile
                ssize_t n = ::recv(fds[i].fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n > 0) {
                    (void)::send(fds[i].fd, buf.data(), static_cast<size_t>(n), MSG_NOSIGNAL);
                } else if (n == 0 && (fds[i].revents & POLLHUP)) {
                    ::close(fds[i].fd);
                    m_connections.erase(it);
                }
            }
        }
    }

    std::string m_path;
    int m_listener = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::atomic<int> m_accepted{0};
};

}  // namespace zyl::test
