/*
 * Opens a loopback TCP connection to a port and exchanges messages with it, each sent as a header
 * from zylframe::header followed by the message bytes, or writes raw byte runs unchanged. Outgoing
 * messages pass through frame() and then sendRaw(). Incoming bytes are read in chunks into a
 * FrameDecoder, and receive() takes one message from it at a time, so bytes beyond one message
 * stay buffered for the next call. A failed connect leaves the descriptor at -1, which connected()
 * reports; m_closed records that the peer ended the stream.
 */
#pragma once
// A raw client of a virtual printer's TCP side (--tcp): length-prefixed
// messages over a loopback connection, and raw bytes for the framing tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "frame_decoder.h"

namespace emutest {

class TcpLink {
public:
    explicit TcpLink(int port)
    {
        // SOCK_CLOEXEC keeps the descriptor out of any program this process later execs.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A refused or failed connect does not throw; the link is left unconnected with m_fd at
        // -1, and later sends on it fail.
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        int on = 1;
        // TCP_NODELAY sends each small write, such as the one-byte chunks of the framing tests, at
        // once instead of letting it wait to be combined with later data.
        if (m_fd >= 0) ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~TcpLink()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Copying is deleted because two copies would close the same descriptor twice.
    TcpLink(const TcpLink &) = delete;
    TcpLink &operator=(const TcpLink &) = delete;

    bool connected() const { return m_fd >= 0; }

    bool sendRaw(const std::vector<uint8_t> &bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a connection the printer has closed into an error
            // return instead of SIGPIPE; partial sends loop until every byte is out.
            ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    static std::vector<uint8_t> frame(const std::vector<uint8_t> &message)
    {
        auto head = zylframe::header(static_cast<uint32_t>(message.size()));
        std::vector<uint8_t> bytes(head.begin(), head.end());
        bytes.insert(bytes.end(), message.begin(), message.end());
        return bytes;
    }
    bool send(const std::vector<uint8_t> &message) { return sendRaw(frame(message)); }

    // The next message within timeoutMs; nullopt on time-out or when the
    // printer closed the connection (then closed() is true).
    std::optional<std::vector<uint8_t>> receive(int timeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<uint8_t> message;
        for (;;) {
            // The decoder is drained before any read, so a message already buffered by an earlier
            // recv returns without waiting.
            if (m_decoder.next(message) == zylframe::FrameDecoder::Result::Message) return message;
            // The remaining time is recomputed on every pass, so several partial reads together
            // still stop at the one deadline.
            int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count());
            pollfd p{m_fd, POLLIN, 0};
            // A time-out or poll error returns nullopt without setting m_closed, which keeps it
            // distinct from a close.
            if (left <= 0 || ::poll(&p, 1, left) <= 0) return std::nullopt;
            uint8_t chunk[65536];
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            // recv returns 0 when the peer closes; an error is treated as a close too.
            if (n <= 0) {
                m_closed = true;
                return std::nullopt;
            }
            m_decoder.feed(chunk, static_cast<size_t>(n));
        }
    }
    // True once the printer has closed the connection (waits up to timeoutMs).
    bool closedWithin(int timeoutMs)
    {
        // Discards every message that arrives until the close; a read that times out first ends
        // the loop with false.
        while (!m_closed && receive(timeoutMs)) {}
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
    // Keeps a partial frame between receive calls.
    zylframe::FrameDecoder m_decoder;
};

}  // namespace emutest
