#pragma once
// Result codes inside the libraries: the named codes of the public table
// (include/zylusb_result.h) and the one helper that hands a code to a caller
// who may have passed no place for it.

#include <cstddef>
#include <cstdint>

#include <zylusb_result.h>

namespace zyl {

// Stores code through rResult when the caller gave a place for it.
inline void setResult(uint16_t *rResult, uint16_t code)
{
    if (rResult != nullptr) *rResult = code;
}

// setResult, then the verdict: the shape of most failure and success paths.
inline int finishResult(int ok, uint16_t *rResult, uint16_t code)
{
    setResult(rResult, code);
    return ok;
}

// The error replies 2600 to 2605 of the printer (most calls report them as 2600).
inline bool isUsbErrorCode(uint16_t code)
{
    return code >= ZYLUSB_USB_ERROR && code <= ZYLUSB_USB_ERROR_LAST;
}

// The code, or fallback when the code is 0 (a failure that stored no code).
inline uint16_t codeOr(uint16_t code, uint16_t fallback)
{
    return code != 0 ? code : fallback;
}

// 2601 to 2605 folded into 2600.
inline uint16_t foldUsbError(uint16_t code)
{
    return isUsbErrorCode(code) ? static_cast<uint16_t>(ZYLUSB_USB_ERROR) : code;
}

// The public table holds each code once, in ascending order.
constexpr bool resultCodesAscending()
{
    constexpr uint16_t kCodes[] = {
#define ZYL_RESULT_CODE_NUMBER(name, code, text) code,
        ZYLUSB_RESULT_CODES(ZYL_RESULT_CODE_NUMBER)
#undef ZYL_RESULT_CODE_NUMBER
    };
    static_assert(sizeof kCodes / sizeof kCodes[0] == ZYLUSB_RESULT_TEXT_COUNT, "the table has 40 codes with a text");
    for (size_t i = 1; i < sizeof kCodes / sizeof kCodes[0]; ++i)
        if (kCodes[i - 1] >= kCodes[i]) return false;
    return true;
}
static_assert(resultCodesAscending(), "result codes are listed once each, in ascending order");

}  // namespace zyl
