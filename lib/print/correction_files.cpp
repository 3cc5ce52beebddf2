#include "print/correction_files.h"

#include <initializer_list>

#include "print/file_access.h"

namespace zyl {

namespace {
constexpr uint16_t kCannotAccess = 1005;
constexpr uint16_t kParameterError = 1006;

int report(int ok, uint16_t code, uint16_t *rResult)
{
    if (rResult)
        *rResult = code;
    return ok;
}
} // namespace

int readGammaFile(FileAccess &files, const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2,
                  uint16_t *rResult)
{
    if (table0 == nullptr || table1 == nullptr || table2 == nullptr)
        return report(0, kParameterError, rResult);
    if (fileName == nullptr)
        return report(0, kCannotAccess, rResult);
    FileHandle file = nullptr;
    if (files.openRead(fileName, &file) != 0)
        return report(0, kCannotAccess, rResult);
    const uint32_t count = 256;
    for (uint8_t *table : {table0, table1, table2}) {
        if (files.readExact(file, table, &count) != 0) {
            files.close(&file);
            return report(0, kCannotAccess, rResult);
        }
    }
    files.close(&file);
    return report(1, 0, rResult);
}

int readMtfFile(FileAccess &files, const char *fileName, int32_t *coefficients, uint16_t *rResult)
{
    if (coefficients == nullptr)
        return report(0, kParameterError, rResult);
    if (fileName == nullptr) {
        static constexpr int32_t kIdentity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
        for (int i = 0; i < 9; ++i)
            coefficients[i] = kIdentity[i];
        return report(1, 0, rResult);
    }
    FileHandle file = nullptr;
    if (files.openRead(fileName, &file) != 0)
        return report(0, kCannotAccess, rResult);
    for (int i = 0; i < 9; ++i) {
        if (files.readInteger(file, &coefficients[i]) != 1) {
            files.close(&file);
            return report(0, kCannotAccess, rResult);
        }
    }
    files.close(&file);
    return report(1, 0, rResult);
}

} // namespace zyl
