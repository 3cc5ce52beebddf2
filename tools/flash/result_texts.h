#pragma once
// The result-code texts zylflash shows, from the library's one table of
// result codes and texts: compiled in on Linux (result_texts.cpp), string
// resources under code + 10000 on Windows (result_texts_win32.cpp, with the
// resource file generated from the same table).

#include <cstdint>

namespace zylflash {

// The text of a result code, or nullptr when the code has none. On Windows
// the text is kept in a buffer that the next call reuses.
const char *resultText(uint16_t code);

}  // namespace zylflash
