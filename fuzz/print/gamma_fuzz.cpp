// libFuzzer target: any bytes as a gamma file (the reader takes a file
// name). Files of 768 bytes or more give their first 768 bytes as the three
// tables; shorter ones fail with 1005 and never write past a table.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "print/correction_files.h"
#include "print/file_access.h"

namespace {

const std::string &scratchPath()
{
    static const std::string path = [] {
        std::random_device rd;
        return (std::filesystem::temp_directory_path() / ("zyl-fuzz-gamma-" + std::to_string(rd()))).string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    // Guard bytes after each table catch a write past its 256 bytes.
    uint8_t tables[3][257];
    std::memset(tables, 0xA5, sizeof tables);
    zyl::FileAccess files;
    uint16_t code = 0;
    const int ok = zyl::readGammaFile(files, scratchPath().c_str(), tables[0], tables[1], tables[2], &code);
    for (const auto &t : tables)
        if (t[256] != 0xA5) std::abort();
    if ((size >= 768) != (ok == 1) || (ok ? code != 0 : code != 1005)) std::abort();
    if (ok)
        for (int k = 0; k < 3; ++k)
            if (std::memcmp(tables[k], data + 256 * k, 256) != 0) std::abort();
    return 0;
}
