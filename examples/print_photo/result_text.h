#pragma once
// The text of a result code, from the kit's one table of result codes.

#include <cstdint>

#include "frame/result_codes.h"

namespace example {

inline const char *resultText(uint16_t code)
{
    if (code == 0)
        return "success";
    const char *text = zyl::resultCodeText(code);
    return text ? text : "no text for this code";
}

} // namespace example
