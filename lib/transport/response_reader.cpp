/*
 * Turns one received transfer into a verdict and a result code. Every reader first calls receive,
 * which fills a cleared Transfer, then shapeOf, which compares the length with 10 plus the
 * declared payload. The acknowledgement, status and tone-curve readers decode the header
 * themselves, while the data readers go through deliver to copy either the whole transfer or its
 * payload. readToneCurveBlocks works apart from the class, straight on the UsbRecv.
 */
#include "transport/response_reader.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "transport/status_reply.h"
#include "transport/usb_recv.h"
#include "transport/result.h"

namespace zyl {
namespace {}  // namespace

// The receiver's own code is dropped: any failure ends with ZYLUSB_USB_ERROR and length 0.
int ResponseReader::receive(Transfer &t, bool direct, uint16_t *rResult)
{
    std::memset(t.bytes, 0, sizeof(t.bytes));
    t.length = 0;
    uint16_t code = ZYLUSB_USB_ERROR;
    const int ok = direct ? m_recv.ReceiveDirect(t.bytes, sizeof(t.bytes), &t.length, &code)
                          : m_recv.Receive(t.bytes, sizeof(t.bytes), &t.length, &code);
    if (!ok) {
        t.length = 0;
        setResult(rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    // Clamped so that no later offset or copy goes past bytes, whatever length the receiver
    // reported.
    t.length = std::min<uint32_t>(t.length, sizeof(t.bytes));
    return 1;
}

// Example with payload length 4: 14 bytes is Exact, 20 is Longer, 12 is Refused; 300 bytes is
// Refused whatever the payload.
ResponseReader::Shape ResponseReader::shapeOf(const Transfer &t)
{
    if (t.length < kReplyHeaderSize || t.length > kReplyBufferSize) return Shape::Refused;
    const uint32_t declared = kReplyHeaderSize + payloadLength(t.bytes);
    if (t.length < declared) return Shape::Refused;
    return t.length == declared ? Shape::Exact : Shape::Longer;
}

int ResponseReader::commandStatus(uint16_t *rResult)
{
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    const Shape shape = shapeOf(t);
    // A Longer acknowledgement fails with ZYLUSB_USB_ERROR unless it is an error reply, whose
    // decoded verdict replaces this one.
    Verdict v = shape == Shape::Exact ? Verdict{1, ZYLUSB_SUCCESS} : Verdict{0, ZYLUSB_USB_ERROR};
    if (shape != Shape::Refused && t.bytes[kOffsetKind] == kReplyError)
        v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
    if (isUsbErrorCode(v.code)) v = {0, ZYLUSB_USB_ERROR};
    writeLogLine(kLogData, "[CommandStatus]", v.code, 0);
    setResult(rResult, v.code);
    return v.ok;
}

int ResponseReader::Status(uint16_t *rResult)
{
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    const Shape shape = shapeOf(t);
    Verdict v = shape == Shape::Exact ? Verdict{1, ZYLUSB_SUCCESS} : Verdict{0, ZYLUSB_USB_ERROR};
    if (shape != Shape::Refused) {
        const uint8_t kind = t.bytes[kOffsetKind];
        if (kind == kReplyError) {
            v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
        } else if (kind == kReplyNormal) {
            v = decodeResponse(t.bytes, DecodeMode::Status);
            if (v.ok) {
                // Reads whole-reply bytes 42 and 49; a shorter reply reads zeros there, so both
                // slots count as free.
                const bool bothOccupied = status_reply::bothJobSlotsBusy(t.bytes);
                v = bothOccupied ? Verdict{0, ZYLUSB_BUSY} : Verdict{1, ZYLUSB_SUCCESS};
            }
        }
    }
    if (isUsbErrorCode(v.code)) v = {0, ZYLUSB_USB_ERROR};
    writeLogLine(kLogData, "[UsbRecv::Status]", v.code, 0);
    setResult(rResult, v.code);
    return v.ok;
}

int ResponseReader::ToneCurveSize(uint16_t *rCount, uint16_t *rResult)
{
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    const Shape shape = shapeOf(t);
    Verdict v{0, ZYLUSB_USB_ERROR};
    // The count is payload bytes 0 and 1, little-endian: 0x00, 0x06 gives 1536.
    if (shape == Shape::Exact && payloadLength(t.bytes) >= 2) {
        v = {1, ZYLUSB_SUCCESS};
        if (rCount != nullptr)
            *rCount = static_cast<uint16_t>(t.bytes[kReplyHeaderSize] | (t.bytes[kReplyHeaderSize + 1] << 8));
    }
    // Unlike the other readers, error codes 2601 to 2605 are passed on unfolded.
    if (shape != Shape::Refused && t.bytes[kOffsetKind] == kReplyError)
        v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
    setResult(rResult, v.code);
    return v.ok;
}

int ResponseReader::WholeResponse(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    // Cleared first so every failure reports length 0.
    if (rLen != nullptr) *rLen = 0;
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    return deliver(t, true, dest, destSize, rLen, rResult);
}

int ResponseReader::deliver(const Transfer &t, bool wholeTransfer, uint8_t *dest, uint32_t destSize, uint32_t *rLen,
                            uint16_t *rResult)
{
    const Shape shape = shapeOf(t);
    if (shape == Shape::Refused) {
        setResult(rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    if (t.bytes[kOffsetKind] == kReplyError) {
        const Verdict v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
        setResult(rResult, v.code);
        return v.ok;
    }
    const uint8_t *from = wholeTransfer ? t.bytes : t.bytes + kReplyHeaderSize;
    // Example: a 30-byte transfer declaring 12 payload bytes copies 30 bytes whole or 12 bytes of
    // payload, each capped at destSize.
    const uint32_t n = std::min<uint32_t>(wholeTransfer ? t.length : payloadLength(t.bytes), destSize);
    if (dest != nullptr && n != 0) std::memcpy(dest, from, n);
    if (rLen != nullptr) *rLen = n;
    // A Longer transfer is still delivered and returns 1, but with ZYLUSB_USB_ERROR.
    setResult(rResult, shape == Shape::Exact ? ZYLUSB_SUCCESS : ZYLUSB_USB_ERROR);
    return 1;
}

int ResponseReader::ResponseData(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    if (rLen != nullptr) *rLen = 0;
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    return deliver(t, false, dest, destSize, rLen, rResult);
}

int ResponseReader::UniversalResponse(uint8_t *dest, uint32_t destSize, uint8_t *rLen, uint16_t *rResult)
{
    Transfer t;
    if (!receive(t, true, rResult)) return 0;
    uint32_t n = 0;
    const int ok = deliver(t, false, dest, destSize, &n, rResult);
    // The payload is at most 250 bytes, since shapeOf refuses transfers above 260, so the low 8
    // bits keep the whole length.
    if (ok && rLen != nullptr) *rLen = static_cast<uint8_t>(n & 0xFF);
    return ok;
}

// Each block adds its payload at offset filled until count is reached; a count of 0 reads nothing
// and succeeds.
int readToneCurveBlocks(UsbRecv &recv, uint32_t count, uint8_t *values, uint16_t *rResult)
{
    constexpr uint32_t kBlockHeaderSize = 2;
    uint8_t block[kTransferCapacity];
    uint32_t filled = 0;
    bool disagreed = false;
    uint16_t code = ZYLUSB_SUCCESS;
    while (filled < count) {
        uint32_t payload = 0;
        // The capacity passed is 510 bytes, two short of the buffer. A payload larger than the
        // bytes still owed is refused before the copy, so values is never written past count.
        if (!recv.ReceiveToneCurveBlock(block, sizeof(block) - kBlockHeaderSize, &payload, &code) || payload == 0 ||
            payload > count - filled) {
            setResult(rResult, ZYLUSB_USB_ERROR);
            return 0;
        }
        // A disagreeing block does not stop the loop: reading goes on to the count, and the
        // failure is reported only at the end.
        if (code != ZYLUSB_SUCCESS) disagreed = true;
        std::memcpy(values + filled, block, payload);
        filled += payload;
    }
    setResult(rResult, disagreed ? ZYLUSB_USB_ERROR : ZYLUSB_SUCCESS);
    return disagreed ? 0 : 1;
}

}  // namespace zyl
