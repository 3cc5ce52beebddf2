/*
 * Stands in for the printer link in the transport tests. UsbSend and UsbRecv write into and read
 * from one process-wide ScriptedLink, and writeLogLine appends its lines there too. Send records
 * into writes, while SendDirect and SendData record into dataWrites; any write fails with 2600
 * when failWrites is set or the length is zero. Each read takes the next scripted reply in order,
 * and a nullopt entry or an empty queue fails with 2600. The link keeps its state across tests, so
 * each test or case calls clear() before scripting.
 */
#include "scripted_link.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl::test {

ScriptedLink &link()
{
    // A function-local static: one link for the whole test process, built on first use.
    static ScriptedLink instance;
    return instance;
}

// The length field is little-endian; a 300-byte payload gives 0x2C at offset 8 and 0x01 at offset
// 9.
Bytes response(uint8_t kind, uint8_t reason, uint8_t category, uint8_t detail, uint8_t state, const Bytes &payload)
{
    // Sized once and filled in place (GCC 12 warns falsely on inserting into a short vector).
    Bytes b(10 + payload.size());
    const uint8_t header[10] = {kind,
                                reason,
                                category,
                                detail,
                                0,
                                0,
                                0,
                                state,
                                static_cast<uint8_t>(payload.size() & 0xFF),
                                static_cast<uint8_t>(payload.size() >> 8)};
    std::copy(header, header + 10, b.begin());
    std::copy(payload.begin(), payload.end(), b.begin() + 10);
    return b;
}

}  // namespace zyl::test

namespace zyl {
namespace {

void store(uint16_t *rResult, uint16_t code)
{
    if (rResult != nullptr) *rResult = code;
}

int write(std::vector<test::Bytes> &log, const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    // Zeroed first, so a failed write never reports bytes written.
    if (rWritten != nullptr) *rWritten = 0;
    if (test::link().failWrites || length == 0) {
        store(rResult, 2600);
        return 0;
    }
    log.emplace_back(bytes, bytes + length);
    if (rWritten != nullptr) *rWritten = length;
    store(rResult, 0);
    return 1;
}

// One read of at most `limit` bytes (300 for a worker, 512 direct), cut to
// destSize as the real reads are.
int read(uint32_t limit, uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    if (rLen != nullptr) *rLen = 0;
    auto &replies = test::link().replies;
    // An empty queue and a nullopt entry both fail with 2600, but only a nullopt entry is
    // consumed.
    if (replies.empty() || !replies.front()) {
        if (!replies.empty()) replies.pop_front();
        store(rResult, 2600);
        return 0;
    }
    test::Bytes b = std::move(*replies.front());
    replies.pop_front();
    // n is the smallest of reply size, read limit and destSize. A 500-byte reply read directly
    // gives 500, while a 300-byte reply into a 16-byte dest gives 16. Bytes cut off are dropped
    // and the read still reports 0.
    const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(b.size()), limit, destSize});
    if (n != 0) std::memcpy(dest, b.data(), n);
    if (rLen != nullptr) *rLen = n;
    store(rResult, 0);
    return 1;
}

// One direct read of a block whose header ends in its payload's length byte
// (headerSize 2 for tone-curve blocks, 1 for log blocks); the payload goes to
// dest, and a length byte that disagrees with it gives 2600.
int readBlock(uint32_t headerSize, uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    uint8_t block[512];
    uint32_t n = 0;
    if (!read(512, block, sizeof(block), &n, rResult)) return 0;
    // A transfer shorter than its header counts as an empty payload and fails the length-byte
    // check below.
    const uint32_t payload = n >= headerSize ? n - headerSize : 0;
    const uint32_t copied = std::min(payload, destSize);
    if (copied != 0) std::memcpy(dest, block + headerSize, copied);
    if (rLen != nullptr) *rLen = copied;
    // The n >= headerSize test guards the block[headerSize - 1] read. On a mismatch the payload is
    // already copied and 1 is returned, so callers must check the code. For example, block(a, 5)
    // gives n = 6 and payload 4, and 5 != 4 yields 2600.
    store(rResult, (n >= headerSize && block[headerSize - 1] == payload) ? 0 : 2600);
    return 1;
}

}  // namespace

void writeLogLine(int kind, const char *text, int32_t size, uint16_t result)
{
    // Log lines of kind kLogResult record the result code; all others record size.
    const int32_t value = kind == kLogResult ? result : size;
    test::link().log.push_back(std::to_string(kind) + " " + text + " " + std::to_string(value));
}

UsbSend::UsbSend(LinkState &owner) : m_owner(owner) {}
UsbSend::~UsbSend() = default;
// Send records into writes, while SendDirect and SendData both record into dataWrites.
int UsbSend::Send(const uint8_t *packet, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return write(test::link().writes, packet, length, rWritten, rResult);
}
int UsbSend::SendDirect(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return write(test::link().dataWrites, bytes, length, rWritten, rResult);
}
int UsbSend::SendData(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return write(test::link().dataWrites, bytes, length, rWritten, rResult);
}

UsbRecv::UsbRecv(LinkState &owner) : m_owner(owner) {}
UsbRecv::~UsbRecv() = default;
int UsbRecv::Receive(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    // Worker receives are capped at 300 bytes and direct receives at 512, before the dest bound.
    return read(300, dest, destSize, rLen, rResult);
}
int UsbRecv::ReceiveDirect(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    return read(512, dest, destSize, rLen, rResult);
}
int UsbRecv::ReceiveToneCurveBlock(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    // Tone-curve blocks carry a two-byte header and log blocks a one-byte header; each header ends
    // in the payload length byte.
    return readBlock(2, dest, destSize, rLen, rResult);
}
int UsbRecv::ReceiveLogBlock(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult)
{
    return readBlock(1, dest, destSize, rLen, rResult);
}

}  // namespace zyl
