#pragma once
// The two correction-file readers: a gamma file (three 256-byte tables) and
// a sharpening file (nine integers in text). They only fill the caller's
// memory; the application passes the values on itself.

#include <cstdint>

#include "print/text_integer.h"

namespace zyl {

class FileAccess;

// Reads the three tables from the first 768 bytes of the file. Fails with
// 1005 when the file cannot be opened or is shorter (tables read before the
// short one keep their new contents); 1006 for a null table pointer.
int readGammaFile(FileAccess &files, const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2,
                  uint16_t *rResult);

// The text of a sharpening file, fed byte by byte: the integers k0 to k8 in
// order, each read as TextInteger reads one (so "12,-5;+7" gives 12, -5, 7,
// "4x5" gives 4, 5 and "3-4" gives 3). Values are stored as they come; the
// text after the ninth is ignored. When the input ends before the ninth, or
// a number is refused (outside the signed 32-bit range, or a run of digits
// and signs longer than 255 bytes), the values before stay stored, the
// missing one is stored as 0 and the text is Short. The byte 0xFF counts as
// the end of the input while a number is looked for; inside a number it
// only ends that number.
class SharpeningText {
public:
    enum class State : uint8_t { More, Done, Short };

    State feed(uint8_t c);
    // The end of the input: completes a number in progress.
    State end();
    State state() const { return m_state; }
    // k0 .. k(stored() - 1).
    const int32_t *values() const { return m_values; }
    uint32_t stored() const { return m_stored; }

private:
    State m_state = State::More;
    TextInteger m_integer;
    int32_t m_values[9] = {};
    uint32_t m_stored = 0;
};

// Reads k0..k8 into the caller's array. A null file name gives the identity
// kernel. Fails with 1005 when the file cannot be opened or its text is
// Short (SharpeningText): the values before the missing one are then stored
// and the missing one is 0; the rest of the array is left as it was. 1006
// for a null coefficient pointer.
int readMtfFile(FileAccess &files, const char *fileName, int32_t *coefficients, uint16_t *rResult);

}  // namespace zyl
