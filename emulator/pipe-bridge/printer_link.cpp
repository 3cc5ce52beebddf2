/*
 * Opens the loopback TCP connection to the printer and moves whole messages over it. send prefixes
 * each message with the zylframe header and loops until every byte is out. receive feeds received
 * chunks to the FrameDecoder until it yields a message. shutdown is how another thread ends a
 * blocked receive.
 */
#include "printer_link.h"

#include <ws2tcpip.h>

namespace zylbridge {

SOCKET connectPrinter(int port)
{
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nothing listening: the socket is closed so that each retry starts from a fresh one.
    if (::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    // Small messages, each awaited: no coalescing delay.
    BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return s;
}

PrinterLink::~PrinterLink()
{
    ::closesocket(m_socket);
}

bool PrinterLink::send(const uint8_t *data, size_t size)
{
    // Checked before the cast, so an oversized length is never truncated into a wrong 32-bit
    // header.
    if (size > zylframe::kMaxMessage) return false;
    auto head = zylframe::header(static_cast<uint32_t>(size));
    std::vector<uint8_t> frame(head.begin(), head.end());
    frame.insert(frame.end(), data, data + size);
    size_t sent = 0;
    // ::send may accept only part of the buffer; the loop sends the rest.
    while (sent < frame.size()) {
        int n = ::send(m_socket, reinterpret_cast<const char *>(frame.data() + sent), int(frame.size() - sent), 0);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

bool PrinterLink::receive(std::vector<uint8_t> &message)
{
    for (;;) {
        // Messages already decoded from an earlier chunk are returned before the socket is read
        // again.
        switch (m_decoder.next(message)) {
        case zylframe::FrameDecoder::Result::Message:
            return true;
        case zylframe::FrameDecoder::Result::Oversized:
            return false;
        case zylframe::FrameDecoder::Result::NeedMore:
            break;
        }
        int n = ::recv(m_socket, m_chunk.data(), int(m_chunk.size()), 0);
        // Zero is an orderly close, which also follows shutdown(); a negative value is an error.
        if (n <= 0) return false;
        m_decoder.feed(reinterpret_cast<const uint8_t *>(m_chunk.data()), size_t(n));
    }
}

void PrinterLink::shutdown()
{
    ::shutdown(m_socket, SD_BOTH);
}

}  // namespace zylbridge
