#pragma once
// The text of a result code, from the kit's public table of result codes:
// the documented text, or the kit's own for the codes that have none.

#include <cstdint>

#include <zylusb_result.h>

namespace example {

inline const char *resultText(uint16_t code)
{
    if (code == 0) return "success";
    const char *text = zylusb_resultTextAny(code);
    return text ? text : "no text for this code";
}

}  // namespace example
