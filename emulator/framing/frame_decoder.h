#pragma once
// One USB transfer as one message on a byte stream (TCP): a 4-byte
// little-endian length, then that many bytes. A zero length is a zero-length
// transfer. A length above the limit cannot be a transfer of this printer;
// the stream is out of step and the receiver drops the connection.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zylframe {

constexpr size_t kHeaderSize = 4;
// The largest message either side accepts (the virtual printer's receive
// buffer; the SDK's largest transfer is 4096 bytes).
constexpr uint32_t kMaxMessage = 256 * 1024;

std::array<uint8_t, kHeaderSize> header(uint32_t length);

// Collects stream bytes and hands out whole messages in order.
class FrameDecoder {
public:
    explicit FrameDecoder(uint32_t maxMessage = kMaxMessage) : m_maxMessage(maxMessage) {}

    void feed(const uint8_t *data, size_t size);

    enum class Result { Message, NeedMore, Oversized };
    // The next whole message: `data` and `length` point into the decoder
    // until the next feed() or next(). Oversized stays the answer from then
    // on: nothing after a bad length can be trusted.
    Result next(const uint8_t *&data, uint32_t &length);
    // The same, copied into `message`.
    Result next(std::vector<uint8_t> &message);
    // A whole message (or a bad length) is waiting.
    bool ready() const;
    size_t buffered() const { return m_bytes.size() - m_start; }

private:
    // Length of the message at start_; valid only with a full header there.
    uint32_t pendingLength() const;

    uint32_t m_maxMessage;
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;  // bytes before it are consumed
};

}  // namespace zylframe
