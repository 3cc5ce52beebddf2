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
    {0x01, 0x05, ZYLUSB_USB_ERROR_FIRST, 0, 0},
    {0x11, 0x11, ZYLUSB_SUCCESS, 0, 1},
    {0x21, 0x21, ZYLUSB_BUSY, 0, 0},
    {0x31, 0x37, ZYLUSB_BUSY_STATE_FIRST, 0, 0},
    {0x61, 0x6D, ZYLUSB_PRINTER_STATE_FIRST, 0, 0},
};

inline constexpr DecodeRow kStatusTable[] = {
    {0x00, 0x00, ZYLUSB_SUCCESS, 1, 0},
    {0x11, 0x11, ZYLUSB_SUCCESS, 0, 1},
    {0x21, 0x21, ZYLUSB_BUSY, 0, 0},
    {0x31, 0x37, ZYLUSB_BUSY_STATE_FIRST, 0, 0},
    {0x61, 0x6D, ZYLUSB_PRINTER_STATE_FIRST, 1, 0},
};

// Category and detail range -> code.
struct DetailRow {
    uint8_t category;
    uint8_t first;
    uint8_t last;
    uint16_t code;
};

inline constexpr DetailRow kErrorDetailTable[] = {
    {1, 1, 21, ZYLUSB_SERVICEMAN_CALL}, {1, 41, 41, ZYLUSB_SERVICEMAN_CALL}, {2, 1, 10, ZYLUSB_SERVICEMAN_CALL},
    {3, 1, 5, ZYLUSB_SERVICEMAN_CALL},  {3, 8, 17, ZYLUSB_SERVICEMAN_CALL},  {4, 1, 5, ZYLUSB_SERVICEMAN_CALL},
    {5, 1, 5, ZYLUSB_PAPER_JAM},        {5, 17, 21, ZYLUSB_PAPER_JAM},       {5, 33, 34, ZYLUSB_PAPER_JAM},
    {5, 65, 71, ZYLUSB_PAPER_JAM},      {5, 73, 73, ZYLUSB_PAPER_JAM},       {5, 81, 81, ZYLUSB_PAPER_JAM},
    {6, 1, 1, ZYLUSB_COVER_OPEN},       {6, 2, 4, ZYLUSB_NO_RIBBON},         {6, 5, 9, ZYLUSB_NO_PAPER},
};

// Decodes a response header (at least 10 bytes) in the given mode; a kind
// that does not fit the mode gives ZYLUSB_UNDEFINED_ERROR with failure.
Verdict decodeResponse(const uint8_t *header, DecodeMode mode);

// The code of an error category (byte 2) and detail (byte 3);
// ZYLUSB_UNDEFINED_ERROR when the pair is not in the table.
uint16_t decodeErrorDetail(const uint8_t *header);

// 16-bit little-endian payload length of a response header.
inline uint16_t payloadLength(const uint8_t *header)
{
    return static_cast<uint16_t>(header[kOffsetPayloadLength] | (header[kOffsetPayloadLength + 1] << 8));
}

}  // namespace zyl
