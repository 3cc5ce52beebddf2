#pragma once
// The response readers: each reads exactly one response transfer, checks that
// it is 10 + payload length bytes long and decodes or delivers it.
//
// Every transfer is received into a buffer larger than any transfer the
// pipes can deliver, so its true length is known. A transfer longer than the
// 260-byte response buffer, shorter than a header, or shorter than its
// declared payload is refused with 2600; nothing of it is copied. A transfer
// longer than its declared payload keeps the length check's 2600 while the
// data readers still deliver the declared payload from it (it was received
// in full). Bytes beyond the transfer are never read: the buffer is cleared
// before each read, so fixed offsets past a short reply read as zero.

#include <cstdint>

#include "transport/response_decode.h"

namespace zyl {

class UsbRecv;

// Largest transfer a worker or direct read can return (direct-read size).
inline constexpr uint32_t kTransferCapacity = 512;

class ResponseReader {
public:
    explicit ResponseReader(UsbRecv &recv) : m_recv(recv) {}

    // An acknowledgement: header only; 2600 to 2605 end as 2600.
    int commandStatus(uint16_t *rResult);
    // Printer readiness from a Get Status reply: 0, 2100 when both job slots
    // are occupied, the decoded state otherwise; 2600 to 2605 end as 2600.
    int Status(uint16_t *rResult);
    // The 16-bit tone-curve byte count of a Read Tone Curve reply.
    int ToneCurveSize(uint16_t *rCount, uint16_t *rResult);
    // The whole transfer, header included (at most destSize bytes).
    int WholeResponse(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult);
    // The payload (at most destSize bytes).
    int ResponseData(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult);
    // The universal command's reply, read directly: the payload and the low 8
    // bits of its length.
    int UniversalResponse(uint8_t *dest, uint32_t destSize, uint8_t *rLen, uint16_t *rResult);

private:
    struct Transfer {
        uint8_t bytes[kTransferCapacity];
        uint32_t length;
    };
    enum class Shape : uint8_t { Exact, Longer, Refused };

    int receive(Transfer &t, bool direct, uint16_t *rResult);
    static Shape shapeOf(const Transfer &t);
    // Delivers the whole transfer or only its payload; a refused transfer ends
    // with 2600 and the printer's error reply with its decoded code.
    int deliver(const Transfer &t, bool wholeTransfer, uint8_t *dest, uint32_t destSize, uint32_t *rLen,
                uint16_t *rResult);

    UsbRecv &m_recv;
};

// Reads the tone-curve blocks that follow a Read Tone Curve reply into
// values, count bytes in all. Each block is one direct transfer, received
// whole so that a block reaching past the count is seen and refused (2600)
// instead of being cut or written past values; an empty block while bytes
// remain is refused likewise. A block whose length byte disagrees with its
// data is delivered as received, and the read ends with 2600 once the count
// is reached, since the curve cannot be trusted.
int readToneCurveBlocks(UsbRecv &recv, uint32_t count, uint8_t *values, uint16_t *rResult);

}  // namespace zyl
