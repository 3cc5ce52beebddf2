/*
 * Reads the two correction files through FileAccess and fills only the caller's memory. The gamma
 * reader pulls three consecutive 256-byte blocks with readExact. The sharpening reader feeds the
 * file byte by byte into SharpeningText, which drives one TextInteger per value and collects at
 * most nine. Both readers report through finishResult with a success flag and a result code.
 */
#include "print/correction_files.h"

#include <initializer_list>

#include "print/file_access.h"
#include "transport/result.h"

namespace zyl {

SharpeningText::State SharpeningText::feed(uint8_t c)
{
    // Once Done or Short, further bytes are ignored and the state is returned unchanged.
    if (m_state != State::More) return m_state;
    switch (m_integer.feed(c)) {
    case TextInteger::State::More:
        return m_state;
    case TextInteger::State::Number:
        // A fresh TextInteger starts the next value; the ninth stored value switches the state to
        // Done.
        m_values[m_stored++] = m_integer.value();
        m_integer = TextInteger{};
        return m_state = m_stored == 9 ? State::Done : State::More;
    case TextInteger::State::None:
    case TextInteger::State::Refused:
        break;
    }
    // The missing value's slot is set to 0 and counted. For example, "1 2" followed by the end
    // stores 1, 2, 0, and stored() is 3.
    m_values[m_stored++] = 0;
    return m_state = State::Short;
}

SharpeningText::State SharpeningText::end()
{
    // At most two steps: one completes a number in progress, the next finds
    // none.
    while (feed(0xFF) == State::More) {}
    return m_state;
}

int readGammaFile(FileAccess &files, const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2,
                  uint16_t *rResult)
{
    if (table0 == nullptr || table1 == nullptr || table2 == nullptr)
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (fileName == nullptr) return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    FileHandle file = nullptr;
    if (files.openRead(fileName, &file) != 0) return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    // Each table takes exactly 256 bytes, in order, 768 bytes in all.
    const uint32_t count = 256;
    for (uint8_t *table : {table0, table1, table2}) {
        if (files.readExact(file, table, &count) != 0) {
            files.close(&file);
            return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
        }
    }
    files.close(&file);
    return finishResult(1, rResult, 0);
}

int readMtfFile(FileAccess &files, const char *fileName, int32_t *coefficients, uint16_t *rResult)
{
    if (coefficients == nullptr) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (fileName == nullptr) {
        // Only the centre is 100, which at scale 100 leaves the pixels unchanged.
        static constexpr int32_t kIdentity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
        for (int i = 0; i < 9; ++i) coefficients[i] = kIdentity[i];
        return finishResult(1, rResult, 0);
    }
    FileHandle file = nullptr;
    if (files.openRead(fileName, &file) != 0) return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    // readChar gives 0xFF at the end of the file, as the text expects.
    SharpeningText text;
    // Stops at Done or Short; at the end of the file readChar's repeated 0xFF finishes the last
    // number and then makes the text Short.
    while (text.feed(files.readChar(file)) == SharpeningText::State::More) {}
    files.close(&file);
    // Stored values, including the 0 for a missing one, are copied before the state is checked, so
    // the caller gets them even when the read fails.
    for (uint32_t i = 0; i < text.stored(); ++i) coefficients[i] = text.values()[i];
    if (text.state() != SharpeningText::State::Done) return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    return finishResult(1, rResult, 0);
}

}  // namespace zyl
