#include "transport/response_reader.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "transport/usb_recv.h"

namespace zyl {
namespace {

void store(uint16_t *rResult, uint16_t code) {
    if (rResult != nullptr) *rResult = code;
}

}  // namespace

int ResponseReader::receive(Transfer &t, bool direct, uint16_t *rResult) {
    std::memset(t.bytes, 0, sizeof(t.bytes));
    t.length = 0;
    uint16_t code = kCodeUsbError;
    const int ok = direct ? m_recv.ReceiveDirect(t.bytes, sizeof(t.bytes), &t.length, &code)
                          : m_recv.Receive(t.bytes, sizeof(t.bytes), &t.length, &code);
    if (!ok) {
        t.length = 0;
        store(rResult, kCodeUsbError);
        return 0;
    }
    t.length = std::min<uint32_t>(t.length, sizeof(t.bytes));
    return 1;
}

ResponseReader::Shape ResponseReader::shapeOf(const Transfer &t) {
    if (t.length < kReplyHeaderSize || t.length > kReplyBufferSize) return Shape::Refused;
    const uint32_t declared = kReplyHeaderSize + payloadLength(t.bytes);
    if (t.length < declared) return Shape::Refused;
    return t.length == declared ? Shape::Exact : Shape::Longer;
}

int ResponseReader::CommandStatus(uint16_t *rResult) {
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    const Shape shape = shapeOf(t);
    Verdict v = shape == Shape::Exact ? Verdict{1, kCodeOk} : Verdict{0, kCodeUsbError};
    if (shape != Shape::Refused && t.bytes[kOffsetKind] == kReplyError)
        v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
    if (isUsbErrorCode(v.code)) v = {0, kCodeUsbError};
    writeLogLine(kLogData, "[CommandStatus]", v.code, 0);
    store(rResult, v.code);
    return v.ok;
}

int ResponseReader::Status(uint16_t *rResult) {
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    const Shape shape = shapeOf(t);
    Verdict v = shape == Shape::Exact ? Verdict{1, kCodeOk} : Verdict{0, kCodeUsbError};
    if (shape != Shape::Refused) {
        const uint8_t kind = t.bytes[kOffsetKind];
        if (kind == kReplyError) {
            v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
        } else if (kind == kReplyNormal) {
            v = decodeResponse(t.bytes, DecodeMode::Status);
            if (v.ok) {
                const bool bothOccupied = t.bytes[kOffsetSlot1State] != 0 && t.bytes[kOffsetSlot2State] != 0;
                v = bothOccupied ? Verdict{0, kCodeBusy} : Verdict{1, kCodeOk};
            }
        }
    }
    if (isUsbErrorCode(v.code)) v = {0, kCodeUsbError};
    writeLogLine(kLogData, "[UsbRecv::Status]", v.code, 0);
    store(rResult, v.code);
    return v.ok;
}

int ResponseReader::ToneCurveSize(uint16_t *rCount, uint16_t *rResult) {
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    const Shape shape = shapeOf(t);
    Verdict v{0, kCodeUsbError};
    if (shape == Shape::Exact && payloadLength(t.bytes) >= 2) {
        v = {1, kCodeOk};
        if (rCount != nullptr)
            *rCount = static_cast<uint16_t>(t.bytes[kReplyHeaderSize] | (t.bytes[kReplyHeaderSize + 1] << 8));
    }
    if (shape != Shape::Refused && t.bytes[kOffsetKind] == kReplyError)
        v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
    store(rResult, v.code);
    return v.ok;
}

int ResponseReader::WholeResponse(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult) {
    if (rLen != nullptr) *rLen = 0;
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    return deliver(t, true, dest, destSize, rLen, rResult);
}

int ResponseReader::deliver(const Transfer &t, bool wholeTransfer, uint8_t *dest, uint32_t destSize, uint32_t *rLen,
                            uint16_t *rResult) {
    const Shape shape = shapeOf(t);
    if (shape == Shape::Refused) {
        store(rResult, kCodeUsbError);
        return 0;
    }
    if (t.bytes[kOffsetKind] == kReplyError) {
        const Verdict v = decodeResponse(t.bytes, DecodeMode::ErrorReply);
        store(rResult, v.code);
        return v.ok;
    }
    const uint8_t *from = wholeTransfer ? t.bytes : t.bytes + kReplyHeaderSize;
    const uint32_t n = std::min<uint32_t>(wholeTransfer ? t.length : payloadLength(t.bytes), destSize);
    if (dest != nullptr && n != 0) std::memcpy(dest, from, n);
    if (rLen != nullptr) *rLen = n;
    store(rResult, shape == Shape::Exact ? kCodeOk : kCodeUsbError);
    return 1;
}

int ResponseReader::ResponseData(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult) {
    if (rLen != nullptr) *rLen = 0;
    Transfer t;
    if (!receive(t, false, rResult)) return 0;
    return deliver(t, false, dest, destSize, rLen, rResult);
}

int ResponseReader::UniversalResponse(uint8_t *dest, uint32_t destSize, uint8_t *rLen, uint16_t *rResult) {
    Transfer t;
    if (!receive(t, true, rResult)) return 0;
    uint32_t n = 0;
    const int ok = deliver(t, false, dest, destSize, &n, rResult);
    if (ok && rLen != nullptr) *rLen = static_cast<uint8_t>(n & 0xFF);
    return ok;
}

int readToneCurveBlocks(UsbRecv &recv, uint32_t count, uint8_t *values, uint16_t *rResult) {
    constexpr uint32_t kBlockHeaderSize = 2;
    uint8_t block[kTransferCapacity];
    uint32_t filled = 0;
    bool disagreed = false;
    uint16_t code = kCodeOk;
    while (filled < count) {
        uint32_t payload = 0;
        if (!recv.ReceiveToneCurveBlock(block, sizeof(block) - kBlockHeaderSize, &payload, &code) || payload == 0 ||
            payload > count - filled) {
            store(rResult, kCodeUsbError);
            return 0;
        }
        if (code != kCodeOk) disagreed = true;
        std::memcpy(values + filled, block, payload);
        filled += payload;
    }
    store(rResult, disagreed ? kCodeUsbError : kCodeOk);
    return disagreed ? 0 : 1;
}

}  // namespace zyl
