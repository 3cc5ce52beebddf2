// The result-code texts from the program's string resources: the text of
// code N under the identifier N + 10000 (result_texts.rc, generated from the
// kit's table by result_texts_rc.cmake).

#include <windows.h>

#include "result_texts.h"

namespace zylflash {

namespace {

constexpr UINT kFirstTextId = 10000;
constexpr UINT kLastResourceId = 0xFFFF;
// At most 259 characters of a text and its terminating zero.
char g_text[260];

}  // namespace

const char *resultText(uint16_t code)
{
    // Resource identifiers are 16 bits: higher codes cannot have a text.
    if (code > kLastResourceId - kFirstTextId) return nullptr;
    const int length = LoadStringA(GetModuleHandleA(nullptr), kFirstTextId + code, g_text, sizeof g_text);
    return length > 0 ? g_text : nullptr;
}

}  // namespace zylflash
