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

// Reads k0..k8. A null file name gives the identity kernel. Fails with 1005
// when the file cannot be opened or holds fewer than nine numbers (the ones
// read are stored); 1006 for a null coefficient pointer.
int readMtfFile(FileAccess &files, const char *fileName, int32_t *coefficients, uint16_t *rResult);

} // namespace zyl
