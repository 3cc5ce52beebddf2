#pragma once
// The result-code texts zylflash shows, from the library's one table of
// result codes and texts.

#include <cstdint>

namespace zylflash {

// The text of a result code, or nullptr when the code has none.
const char *resultText(uint16_t code);

}  // namespace zylflash
