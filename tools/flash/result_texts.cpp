#include "result_texts.h"

// The kit's one result-code table, compiled into the tool.
#include "frame/result_codes.h"

namespace zylflash {

const char *resultText(uint16_t code) { return zyl::resultCodeText(code); }

}  // namespace zylflash
