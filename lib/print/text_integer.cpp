/*
 * Implements the byte-at-a-time integer reader: feed tracks the run's length, sign and
 * leading-digit magnitude, and finish checks the range once the run ends.
 */
#include "print/text_integer.h"

namespace zyl {

namespace {

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool isRunByte(uint8_t c)
{
    return isDigit(c) || c == '+' || c == '-';
}

// One past the largest magnitude either sign allows: |INT32_MIN| + 1.
constexpr uint64_t kTooLarge = 2147483649ull;

}  // namespace

TextInteger::State TextInteger::finish()
{
    // The limits are 2147483648 after '-' and 2147483647 otherwise; negating in int64 lets
    // -2147483648 convert.
    const uint64_t limit = m_negative ? kTooLarge - 1 : kTooLarge - 2;
    if (m_magnitude > limit) return m_state = State::Refused;
    const int64_t value = m_negative ? -static_cast<int64_t>(m_magnitude) : static_cast<int64_t>(m_magnitude);
    m_value = static_cast<int32_t>(value);
    return m_state = State::Number;
}

TextInteger::State TextInteger::feed(uint8_t c)
{
    if (m_state != State::More) return m_state;
    if (m_length == 0) {
        if (c == 0xFF) return m_state = State::None;
        if (!isRunByte(c)) return m_state;
        m_length = 1;
        m_negative = c == '-';
        m_converting = true;
        m_magnitude = isDigit(c) ? static_cast<uint64_t>(c - '0') : 0;
        return m_state;
    }
    // The ending byte is consumed here, so "12-3 " finishes as 12.
    if (!isRunByte(c)) return finish();
    // The 256th byte of a run refuses the number.
    if (m_length == kRunMax) return m_state = State::Refused;
    ++m_length;
    if (!m_converting) return m_state;
    if (!isDigit(c)) {
        m_converting = false;
        return m_state;
    }
    // Capped at kTooLarge so that a long run of digits cannot wrap.
    m_magnitude = m_magnitude * 10 + static_cast<uint64_t>(c - '0');
    // The capped value exceeds both limits, so finish refuses it.
    if (m_magnitude > kTooLarge) m_magnitude = kTooLarge;
    return m_state;
}

}  // namespace zyl
