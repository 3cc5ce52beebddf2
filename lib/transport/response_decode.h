#pragma once
// Decoding of a response header into a verdict and a result code, driven by
// the decoding tables below. Error-reply mode applies to kind 2 (byte 1 is
// the reason), status mode to kind 1 (byte 7 is the printer state); a reason
// or state of 0x11 is refined by the category and detail bytes 2 and 3.

#include <cstdint>

#include "transport/result.h"

namespace zyl {

// Response header layout.
inline constexpr uint32_t kReplyHeaderSize = 10;
inline constexpr uint32_t kReplyBufferSize = 260;
inline constexpr uint8_t kReplyNormal = 1;
inline constexpr uint8_t kReplyError = 2;
inline constexpr uint32_t kOffsetKind = 0;
inline constexpr uint32_t kOffsetReason = 1;
inline constexpr uint32_t kOffsetCategory = 2;
inline constexpr uint32_t kOffsetDetail = 3;
inline constexpr uint32_t kOffsetState = 7;
inline constexpr uint32_t kOffsetPayloadLength = 8;

enum class DecodeMode : uint8_t { ErrorReply, Status };

struct Verdict {
    int ok;  // 1 success, 0 failure
    uint16_t code;
};

// One row of a byte -> code table: bytes first..last map to
// baseCode + (byte - first); refine means "ask the error-detail table".
struct DecodeRow {
    uint8_t first;
    uint8_t last;
    uint16_t baseCode;
    uint8_t ok;
    uint8_t refine;
};

inline constexpr DecodeRow kErrorReplyTable[] = {
    {0x01, 0x05, 2601, 0, 0}, {0x11, 0x11, 0, 0, 1},    {0x21, 0x21, 2100, 0, 0},
    {0x31, 0x37, 2101, 0, 0}, {0x61, 0x6D, 2200, 0, 0},
};

inline constexpr DecodeRow kStatusTable[] = {
    {0x00, 0x00, 0, 1, 0},    {0x11, 0x11, 0, 0, 1},    {0x21, 0x21, 2100, 0, 0},
    {0x31, 0x37, 2101, 0, 0}, {0x61, 0x6D, 2200, 1, 0},
};

// Category and detail range -> code.
struct DetailRow {
    uint8_t category;
    uint8_t first;
    uint8_t last;
    uint16_t code;
};

inline constexpr DetailRow kErrorDetailTable[] = {
    {1, 1, 21, 2500},  {1, 41, 41, 2500}, {2, 1, 10, 2500},  {3, 1, 5, 2500},   {3, 8, 17, 2500},
    {4, 1, 5, 2500},   {5, 1, 5, 2307},   {5, 17, 21, 2307}, {5, 33, 34, 2307}, {5, 65, 71, 2307},
    {5, 73, 73, 2307}, {5, 81, 81, 2307}, {6, 1, 1, 2309},   {6, 2, 4, 2306},   {6, 5, 9, 2305},
};

// Decodes a response header (at least 10 bytes) in the given mode; a kind
// that does not fit the mode gives 2504 with failure.
Verdict decodeResponse(const uint8_t *header, DecodeMode mode);

// The code of an error category (byte 2) and detail (byte 3); 2504 when the
// pair is not in the table.
uint16_t decodeErrorDetail(const uint8_t *header);

// 16-bit little-endian payload length of a response header.
inline uint16_t payloadLength(const uint8_t *header)
{
    return static_cast<uint16_t>(header[kOffsetPayloadLength] | (header[kOffsetPayloadLength + 1] << 8));
}

}  // namespace zyl
