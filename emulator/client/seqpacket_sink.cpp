#include "seqpacket_sink.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace zylemu {

SeqpacketSink::SeqpacketSink(size_t chunk) : chunk_(chunk)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
    client_ = fds[0];
    server_ = fds[1];
    thread_ = std::thread([this] { run(); });
}

SeqpacketSink::~SeqpacketSink()
{
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) ::close(client_);
    if (server_ >= 0) ::close(server_);
}

void SeqpacketSink::run()
{
    std::vector<uint8_t> buffer(256 * 1024), received;
    received.reserve(chunk_);
    for (;;) {
        ssize_t n = ::recv(server_, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        // Kept, as the printer keeps a page.
        received.insert(received.end(), buffer.data(), buffer.data() + n);
        if (received.size() >= chunk_) {
            uint8_t done = 1;
            ::send(server_, &done, 1, MSG_NOSIGNAL);
            received.clear();
        }
    }
}

bool SeqpacketSink::send(const uint8_t *data, size_t size)
{
    return ::send(client_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool SeqpacketSink::waitChunk()
{
    uint8_t done = 0;
    return ::recv(client_, &done, 1, 0) == 1;
}

bool SeqpacketSink::sendChunk(const uint8_t *data, size_t piece)
{
    for (size_t pos = 0; pos < chunk_; pos += piece) {
        const size_t size = chunk_ - pos < piece ? chunk_ - pos : piece;
        if (!send(data + pos, size)) return false;
    }
    return waitChunk();
}

}  // namespace zylemu
