#pragma once
// The two correction-file readers: a gamma file (three 256-byte tables) and
// a sharpening file (nine integers in text). They only fill the caller's
// memory; the application passes the values on itself.

#include <cstdint>

namespace zyl {

class FileAccess;

// Reads the three tables from the first 768 bytes of the file. Fails with
// 1005 when the file cannot be opened or is shorter (tables read before the
// short one keep their new contents); 1006 for a null table pointer.
int readGammaFile(FileAccess &files, const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2,
                  uint16_t *rResult);

// The text of a sharpening file, fed byte by byte: nine whole decimal
// integers, each with at most one leading sign and within the signed 32-bit
// range, separated by blanks, line ends, ',' or ';'. Anything else before
// the ninth number ends (a '.', an exponent, a letter, a sign inside or
// alone, too many digits) makes the text bad; what follows the ninth number
// is ignored. The byte 0xFF counts as the end of the file.
class SharpeningText {
public:
    enum class State : uint8_t { More, Done, Bad };

    State feed(uint8_t c);
    // The end of the input: completes a number in progress.
    State end() { return feed(0xFF); }
    State state() const { return m_state; }
    // k0..k8 once Done.
    const int32_t *values() const { return m_values; }

private:
    State finishNumber();

    State m_state = State::More;
    int32_t m_values[9] = {};
    uint32_t m_count = 0;  // numbers completed
    bool m_inNumber = false;
    bool m_negative = false;
    uint32_t m_digits = 0;
    int64_t m_magnitude = 0;
};

// Reads k0..k8. A null file name gives the identity kernel. Fails with 1005
// when the file cannot be opened or its text is not nine well-formed numbers
// (SharpeningText); the caller's array is then left untouched. 1006 for a
// null coefficient pointer.
int readMtfFile(FileAccess &files, const char *fileName, int32_t *coefficients, uint16_t *rResult);

}  // namespace zyl
