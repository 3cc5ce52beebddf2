#pragma once
// A plain SEQPACKET receiver that does nothing but take messages in: the
// reference the benchmarks compare the virtual printer with. A thread
// receives into a buffer and answers one byte whenever `chunk` bytes arrived.

#include <cstddef>
#include <cstdint>
#include <thread>

namespace zylemu {

class SeqpacketSink {
public:
    explicit SeqpacketSink(size_t chunk);
    ~SeqpacketSink();
    SeqpacketSink(const SeqpacketSink &) = delete;
    SeqpacketSink &operator=(const SeqpacketSink &) = delete;

    bool ok() const { return m_client >= 0; }
    bool send(const uint8_t *data, size_t size);
    // Waits for the answer to a completed chunk.
    bool waitChunk();
    // Sends one chunk in messages of at most `piece` bytes and waits for its
    // answer: what the benchmarks time as one page.
    bool sendChunk(const uint8_t *data, size_t piece);

private:
    void run();
    size_t m_chunk;
    int m_client = -1;
    int m_server = -1;
    std::thread m_thread;
};

}  // namespace zylemu
