/*
 * Splits a byte stream into length-prefixed messages. header() builds the 4-byte little-endian
 * length, feed() appends stream bytes, and next() reads the length at m_start and hands out the
 * body, moving m_start past it. Bytes are moved only in feed(), so a body handed out by next()
 * keeps its place until then. ready() makes the same checks as next() without consuming anything.
 */
#include "frame_decoder.h"

namespace zylframe {

std::array<uint8_t, kHeaderSize> header(uint32_t length)
{
    // Lowest byte first: a length of 300 (0x12C) gives {0x2C, 0x01, 0x00, 0x00}.
    return {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

void FrameDecoder::feed(const uint8_t *data, size_t size)
{
    // Consumed bytes go once they outweigh the rest, so a long run of small
    // messages costs linear time.
    if (m_start > 0 && m_start >= m_bytes.size() - m_start) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), data, data + size);
}

uint32_t FrameDecoder::pendingLength() const
{
    const uint8_t *h = m_bytes.data() + m_start;
    return uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
}

bool FrameDecoder::ready() const
{
    if (buffered() < kHeaderSize) return false;
    uint32_t length = pendingLength();
    // A length above the limit also counts as ready, so a caller polling ready() moves on to
    // next() and gets Oversized instead of waiting for a body that large.
    return length > m_maxMessage || buffered() - kHeaderSize >= length;
}

FrameDecoder::Result FrameDecoder::next(const uint8_t *&data, uint32_t &length)
{
    if (buffered() < kHeaderSize) return Result::NeedMore;
    length = pendingLength();
    // m_start does not move here, so every later call rereads the same header and answers
    // Oversized again.
    if (length > m_maxMessage) return Result::Oversized;
    if (buffered() - kHeaderSize < length) return Result::NeedMore;
    data = m_bytes.data() + m_start + kHeaderSize;
    // Consumed now; the bytes stay in place until the next feed().
    m_start += kHeaderSize + length;
    return Result::Message;
}

FrameDecoder::Result FrameDecoder::next(std::vector<uint8_t> &message)
{
    const uint8_t *data = nullptr;
    uint32_t length = 0;
    Result result = next(data, length);
    if (result == Result::Message) message.assign(data, data + length);
    return result;
}

}  // namespace zylframe
