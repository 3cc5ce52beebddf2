#include "result_texts.h"

// The kit's one result-code table, from the public header.
#include <zylusb_result.h>

namespace zylflash {

const char *resultText(uint16_t code)
{
    return zylusb_resultText(code);
}

}  // namespace zylflash
