#pragma once
// TextInteger: the next integer of a text file, fed one byte at a time. It is
// the integer step of the file service and of the sharpening-file reader.
//
// Bytes other than digits, '+' and '-' are skipped until one of those comes;
// a 0xFF byte met while looking counts as the end of the file. From there the
// run of digits and signs is collected; the byte that ends it (0xFF
// included) is consumed. The run converts as: one leading sign, then the
// digits up to the first byte that is not a digit ("3-4" gives 3, a sign
// alone gives 0).
//
// Two runs are refused, since reading them on would give a wrong number: a
// value outside the signed 32-bit range, and a run longer than 255 bytes
// (a fixed-size reader would drop its 256th byte and start another number
// after it).

#include <cstdint>

namespace zyl {

class TextInteger {
public:
    enum class State : uint8_t {
        More,     // feed the next byte (0xFF at the end of the input)
        Number,   // value() holds the integer
        None,     // the input ended before a number began
        Refused,  // out of range or too long
    };

    // The longest run of digits and signs taken as one number.
    static constexpr uint32_t kRunMax = 255;

    State feed(uint8_t c);
    State state() const { return m_state; }
    // The integer once Number; 0 otherwise.
    int32_t value() const { return m_state == State::Number ? m_value : 0; }

private:
    State finish();

    State m_state = State::More;
    uint32_t m_length = 0;      // bytes of the run so far
    bool m_negative = false;    // the run began with '-'
    bool m_converting = false;  // still in the leading digits
    uint64_t m_magnitude = 0;   // of those digits, capped once out of range
    int32_t m_value = 0;
};

}  // namespace zyl
