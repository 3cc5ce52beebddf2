#include "print/correction_files.h"

#include <initializer_list>

#include "print/file_access.h"
#include "transport/result.h"

namespace zyl {

namespace {

bool isSeparator(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == ',' || c == ';';
}

// |INT32_MIN|: the largest magnitude a number may reach while it is read.
constexpr int64_t kMaxMagnitude = 2147483648LL;

}  // namespace

SharpeningText::State SharpeningText::finishNumber()
{
    m_inNumber = false;
    if (m_digits == 0 || (!m_negative && m_magnitude > kMaxMagnitude - 1)) return m_state = State::Bad;
    m_values[m_count++] = static_cast<int32_t>(m_negative ? -m_magnitude : m_magnitude);
    return m_state = m_count == 9 ? State::Done : State::More;
}

SharpeningText::State SharpeningText::feed(uint8_t c)
{
    if (m_state != State::More) return m_state;
    const bool endOfFile = c == 0xFF;
    if (m_inNumber) {
        if (c >= '0' && c <= '9') {
            ++m_digits;
            m_magnitude = m_magnitude * 10 + (c - '0');
            if (m_magnitude > kMaxMagnitude) return m_state = State::Bad;
            return m_state;
        }
        if (!endOfFile && !isSeparator(c)) return m_state = State::Bad;
        if (finishNumber() != State::More || !endOfFile) return m_state;
        return m_state = State::Bad;  // the file ended before the ninth number
    }
    if (endOfFile) return m_state = State::Bad;
    if (isSeparator(c)) return m_state;
    if (c != '+' && c != '-' && (c < '0' || c > '9')) return m_state = State::Bad;
    m_inNumber = true;
    m_negative = c == '-';
    m_digits = (c >= '0' && c <= '9') ? 1 : 0;
    m_magnitude = m_digits ? c - '0' : 0;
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
        static constexpr int32_t kIdentity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
        for (int i = 0; i < 9; ++i) coefficients[i] = kIdentity[i];
        return finishResult(1, rResult, 0);
    }
    FileHandle file = nullptr;
    if (files.openRead(fileName, &file) != 0) return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    // readChar gives 0xFF at the end of the file, which ends the text.
    SharpeningText text;
    while (text.feed(files.readChar(file)) == SharpeningText::State::More) {}
    files.close(&file);
    if (text.state() != SharpeningText::State::Done) return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    for (int i = 0; i < 9; ++i) coefficients[i] = text.values()[i];
    return finishResult(1, rResult, 0);
}

}  // namespace zyl
