/*
 * Joins the two ends of a socketpair: the caller's end sends messages, and a background thread on
 * the other end appends them and answers one byte each time the running total reaches the chunk
 * size; waitChunk reads that byte. The destructor shuts down the caller's end so that the thread's
 * recv returns and the thread can be joined.
 */
#include "seqpacket_sink.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace zylemu {

SeqpacketSink::SeqpacketSink(size_t chunk) : m_chunk(chunk)
{
    int fds[2];
    // On failure both descriptors stay -1, no thread starts and ok() reports false.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
    m_client = fds[0];
    m_server = fds[1];
    m_thread = std::thread([this] { run(); });
}

SeqpacketSink::~SeqpacketSink()
{
    if (m_client >= 0) ::shutdown(m_client, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_client >= 0) ::close(m_client);
    if (m_server >= 0) ::close(m_server);
}

void SeqpacketSink::run()
{
    std::vector<uint8_t> buffer(256 * 1024), received;
    received.reserve(m_chunk);
    for (;;) {
        ssize_t n = ::recv(m_server, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        // Kept, as the printer keeps a page.
        received.insert(received.end(), buffer.data(), buffer.data() + n);
        // The count restarts from zero after each answer, so any bytes past the chunk in the
        // message that crossed it are not counted toward the next one.
        if (received.size() >= m_chunk) {
            uint8_t done = 1;
            ::send(m_server, &done, 1, MSG_NOSIGNAL);
            received.clear();
        }
    }
}

bool SeqpacketSink::send(const uint8_t *data, size_t size)
{
    return ::send(m_client, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool SeqpacketSink::waitChunk()
{
    uint8_t done = 0;
    return ::recv(m_client, &done, 1, 0) == 1;
}

bool SeqpacketSink::sendChunk(const uint8_t *data, size_t piece)
{
    for (size_t pos = 0; pos < m_chunk; pos += piece) {
        // The last message is shortened: a 10-byte chunk in 4-byte pieces goes as 4, 4, 2.
        const size_t size = m_chunk - pos < piece ? m_chunk - pos : piece;
        if (!send(data + pos, size)) return false;
    }
    return waitChunk();
}

}  // namespace zylemu
