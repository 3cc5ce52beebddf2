#pragma once
// One TCP connection to the virtual printer (one opened device): blocking
// Winsock calls, each message framed with its length (frame_decoder.h).

#include <winsock2.h>

#include <cstdint>
#include <vector>

#include "frame_decoder.h"

namespace zylbridge {

// A connection to 127.0.0.1:port, INVALID_SOCKET when nothing listens.
SOCKET connectPrinter(int port);

class PrinterLink {
public:
    explicit PrinterLink(SOCKET socket) : m_socket(socket) {}
    ~PrinterLink();
    PrinterLink(const PrinterLink &) = delete;
    PrinterLink &operator=(const PrinterLink &) = delete;

    // One message; false when the connection is gone.
    bool send(const uint8_t *data, size_t size);
    // The next message; false when the connection is gone, was shut down or
    // the printer sent a length no message can have.
    bool receive(std::vector<uint8_t> &message);
    // Wakes a receive() blocked on another thread; both directions end.
    void shutdown();

private:
    SOCKET m_socket;
    zylframe::FrameDecoder m_decoder;
    std::vector<char> m_chunk = std::vector<char>(64 * 1024);
};

}  // namespace zylbridge
