/*
 * Decodes a response header by picking a table from the kind byte and the mode, then the row whose
 * range holds the reason or state byte.
 */
#include "transport/response_decode.h"
#include "transport/result.h"

namespace zyl {
namespace {

// The first matching row wins. Example: reason 0x33 in the error-reply table gives
// ZYLUSB_BUSY_STATE_FIRST + 2 with failure; a byte in no row gives ZYLUSB_UNDEFINED_ERROR.
template <unsigned N>
Verdict lookup(const DecodeRow (&table)[N], uint8_t value, const uint8_t *header)
{
    for (const DecodeRow &row : table) {
        if (value < row.first || value > row.last) continue;
        const uint16_t code =
            row.refine ? decodeErrorDetail(header) : static_cast<uint16_t>(row.baseCode + (value - row.first));
        return {row.ok, code};
    }
    return {0, ZYLUSB_UNDEFINED_ERROR};
}

}  // namespace

uint16_t decodeErrorDetail(const uint8_t *header)
{
    const uint8_t category = header[kOffsetCategory];
    const uint8_t detail = header[kOffsetDetail];
    // Example: category 5 with detail 18 falls in 17..21 and gives ZYLUSB_PAPER_JAM.
    for (const DetailRow &row : kErrorDetailTable)
        if (row.category == category && detail >= row.first && detail <= row.last) return row.code;
    return ZYLUSB_UNDEFINED_ERROR;
}

Verdict decodeResponse(const uint8_t *header, DecodeMode mode)
{
    const uint8_t kind = header[kOffsetKind];
    if (mode == DecodeMode::ErrorReply && kind == kReplyError)
        return lookup(kErrorReplyTable, header[kOffsetReason], header);
    if (mode == DecodeMode::Status && kind == kReplyNormal) return lookup(kStatusTable, header[kOffsetState], header);
    return {0, ZYLUSB_UNDEFINED_ERROR};
}

}  // namespace zyl
