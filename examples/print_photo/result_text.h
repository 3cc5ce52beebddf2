#pragma once
// The text of a result code, from the kit's one table of result codes.

#include <cstdint>

#include <zylusb_result.h>

namespace example {

inline const char *resultText(uint16_t code)
{
    if (code == 0)
        return "success";
    const char *text = zylusb_resultText(code);
    return text ? text : "no text for this code";
}

} // namespace example
