// Fuzz target: zylcmd's command string. Any text, however long, gives at
// most 255 bytes and never reads past its end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hex_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const zyl::cmd::HexCommand parsed = zyl::cmd::parseHexCommand(text.data());
    if (parsed.count > zyl::cmd::kMaxCommandBytes) std::abort();
    return 0;
}
