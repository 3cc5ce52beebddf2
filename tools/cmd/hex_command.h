#pragma once
// The command line of zylcmd: a string of hexadecimal digits turned into the
// bytes of one universal command.

#include <cstdint>
#include <string>

namespace zyl::cmd {

// At most this many digits of the command string are used (255 bytes, the
// most the request's count byte can announce); the rest is cut off.
inline constexpr uint32_t kMaxDigits = 510;
inline constexpr uint32_t kMaxCommandBytes = kMaxDigits / 2;

struct HexCommand {
    uint8_t bytes[kMaxCommandBytes] = {};
    uint32_t count = 0;     // (digits + 1) / 2
    uint32_t digits = 0;    // digits used
    bool cut = false;       // the string had more than kMaxDigits digits
    std::string notDigits;  // each character used that is no hex digit, once, in order
};

// The value of one digit character: 0-9, A-F and a-f; anything else is 0.
uint8_t digitValue(char c);

// Parses the text up to its first white space. Two digits make a byte, high
// digit first; an odd last digit is the high half of a last byte ("1" ->
// 0x10). Digits beyond kMaxDigits are ignored and reported through cut;
// characters that are no hex digit count as 0 and are named in notDigits.
HexCommand parseHexCommand(const char *text);

}  // namespace zyl::cmd
