#pragma once
// A raw client of a virtual printer's device socket: one message per USB
// transfer, exactly what the device-access library does, for tests, the
// benchmark and tools that talk to the printer without the SDK.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zylemu {

class SeqpacketClient {
public:
    SeqpacketClient() = default;
    ~SeqpacketClient();
    SeqpacketClient(SeqpacketClient &&other) noexcept;
    SeqpacketClient &operator=(SeqpacketClient &&other) noexcept;
    SeqpacketClient(const SeqpacketClient &) = delete;
    SeqpacketClient &operator=(const SeqpacketClient &) = delete;

    // Connects to the socket at `path`; false when nothing listens there.
    bool connect(const std::string &path);
    bool connected() const { return m_fd >= 0; }
    void close();

    // One message; false when the connection is gone.
    bool send(const uint8_t *data, size_t size);
    bool send(const std::vector<uint8_t> &bytes) { return send(bytes.data(), bytes.size()); }
    // The next message, waiting at most timeoutMs; nullopt on time-out, or
    // when the peer closed (then closed() turns true).
    std::optional<std::vector<uint8_t>> receive(int timeoutMs);
    // The peer has closed the connection (seen by the last receive()).
    bool peerClosed() const { return m_peerClosed; }

private:
    int m_fd = -1;
    bool m_peerClosed = false;
};

}  // namespace zylemu
