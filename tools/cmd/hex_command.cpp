/*
 * Turns the first white-space-delimited word of a string into bytes. parseHexCommand caps the word
 * at kMaxDigits, collects each non-hex character once, then pairs digits through digitValue, with
 * stray characters read as 0.
 */
#include "hex_command.h"

namespace zyl::cmd {
namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

uint8_t digitValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

HexCommand parseHexCommand(const char *text)
{
    HexCommand result;
    if (text == nullptr) return result;
    uint32_t length = 0;
    while (text[length] != '\0' && !isWhiteSpace(text[length])) {
        // The string is cut only if a further non-space character follows: exactly 510 digits is
        // not cut.
        if (length == kMaxDigits) {
            result.cut = true;
            break;
        }
        ++length;
    }
    result.digits = length;
    for (uint32_t i = 0; i < length; ++i)
        if (digitValue(text[i]) == 0 && text[i] != '0' && result.notDigits.find(text[i]) == std::string::npos)
            result.notDigits += text[i];
    // An odd digit count rounds up: "1A2" gives 2 bytes, 0x1A and 0x20.
    result.count = (length + 1) / 2;
    for (uint32_t i = 0; i < result.count; ++i) {
        const uint8_t high = digitValue(text[2 * i]);
        const uint8_t low = 2 * i + 1 < length ? digitValue(text[2 * i + 1]) : 0;
        result.bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return result;
}

}  // namespace zyl::cmd
