#include "print/correction_files.h"

#include <initializer_list>

#include "print/file_access.h"
#include "transport/result.h"

namespace zyl {

namespace {

} // namespace

int readGammaFile(FileAccess &files, const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2,
                  uint16_t *rResult)
{
    if (table0 == nullptr || table1 == nullptr || table2 == nullptr)
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (fileName == nullptr)
        return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    FileHandle file = nullptr;
    if (files.openRead(fileName, &file) != 0)
        return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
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
    if (coefficients == nullptr)
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (fileName == nullptr) {
        static constexpr int32_t kIdentity[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
        for (int i = 0; i < 9; ++i)
            coefficients[i] = kIdentity[i];
        return finishResult(1, rResult, 0);
    }
    FileHandle file = nullptr;
    if (files.openRead(fileName, &file) != 0)
        return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    for (int i = 0; i < 9; ++i) {
        if (files.readInteger(file, &coefficients[i]) != 1) {
            files.close(&file);
            return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
        }
    }
    files.close(&file);
    return finishResult(1, rResult, 0);
}

} // namespace zyl
