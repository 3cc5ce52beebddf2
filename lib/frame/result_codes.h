#pragma once
// The result-code table as data (rows in result_codes.def) and the lookup of
// a code's text. Header only and free of any other part of the kit, so that
// programs outside the libraries (the tools, the examples) compile the same
// rows in.

#include <cstddef>
#include <cstdint>

namespace zyl {

struct ResultCodeText {
    uint16_t code;
    const char *text;
};

inline constexpr ResultCodeText kResultCodeTexts[] = {
#define ZYL_RESULT_CODE(code, text) {code, text},
#include "frame/result_codes.def"
#undef ZYL_RESULT_CODE
};

inline constexpr size_t kResultCodeTextCount = sizeof kResultCodeTexts / sizeof kResultCodeTexts[0];
static_assert(kResultCodeTextCount == 40, "40 result codes have a text");

constexpr bool resultCodesAscending()
{
    for (size_t i = 1; i < kResultCodeTextCount; ++i)
        if (kResultCodeTexts[i - 1].code >= kResultCodeTexts[i].code) return false;
    return true;
}
static_assert(resultCodesAscending(), "result codes are listed once each, in ascending order");

// The text of a code, or nullptr when the code has none.
constexpr const char *resultCodeText(uint16_t code)
{
    for (const ResultCodeText &row : kResultCodeTexts)
        if (row.code == code) return row.text;
    return nullptr;
}

}  // namespace zyl
