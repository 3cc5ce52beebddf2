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
  explicit SeqpacketPeer(std::string path) : path_(std::move(path)) {
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (listener_ < 0 || path_.size() >= sizeof addr.sun_path) throw std::runtime_error("peer socket");
    std::memcpy(addr.sun_path, path_.c_str(), path_.size());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 256) != 0)
      throw std::runtime_error("peer bind/listen " + path_);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }

  ~SeqpacketPeer() {
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    closeConnections();
    ::close(listener_);
    ::close(wake_);
    ::unlink(path_.c_str());
  }

  SeqpacketPeer(const SeqpacketPeer&) = delete;
  SeqpacketPeer& operator=(const SeqpacketPeer&) = delete;

  // The peer closes every accepted connection (the printer went away).
  void closeConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : connections_) ::close(fd);
    connections_.clear();
  }

  // The socket file disappears (unplugged); connections stay open.
  void removeSocketFile() { ::unlink(path_.c_str()); }

  int accepted() const { return accepted_.load(); }

  // Waits (up to two seconds) until `n` connections were accepted.
  bool waitAccepted(int n) const {
    for (int i = 0; i < 200 && accepted_.load() < n; ++i) ::usleep(10000);
    return accepted_.load() >= n;
  }
  const std::string& path() const { return path_; }

 private:
  void run() {
    std::vector<char> buf(1 << 16);
    for (;;) {
      std::vector<pollfd> fds = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : connections_) fds.push_back({fd, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 50) < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          connections_.push_back(fd);
          ++accepted_;
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 2; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        auto it = std::find(connections_.begin(), connections_.end(), fds[i].fd);
        if (it == connections_.end()) continue;  // closed meanwhile
        ssize_t n = ::recv(fds[i].fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n > 0) {
          (void)::send(fds[i].fd, buf.data(), static_cast<size_t>(n), MSG_NOSIGNAL);
        } else if (n == 0 && (fds[i].revents & POLLHUP)) {
          ::close(fds[i].fd);
          connections_.erase(it);
        }
      }
    }
  }

  std::string path_;
  int listener_ = -1;
  int wake_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::atomic<int> accepted_{0};
};

}  // namespace zyl::test
