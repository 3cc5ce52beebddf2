// libFuzzer target: any bytes as a MOT file, read by both passes. The image
// must cover exactly the range the reader reports and hold the sum it
// reports.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "maint/mot_reader.h"

namespace {

const std::string &scratchPath()
{
    static const std::string path = [] {
        std::random_device rd;
        return (std::filesystem::temp_directory_path() / ("zyl-fuzz-" + std::to_string(rd()) + ".mot")).string();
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
    zyl::MotReader reader;
    uint32_t imageSize = 0, sum = 0, start = 0, end = 0;
    uint16_t code = 0;
    uint8_t *image = reader.newImage(scratchPath().c_str(), &imageSize, &sum, &start, &end, &code);
    if (image == nullptr) {
        if (code == 0 || imageSize != 0 || sum != 0) std::abort();
        return 0;
    }
    if (code != 0 || end < start || imageSize != end - start + 1) std::abort();
    uint32_t check = 0;
    for (uint32_t i = 0; i < imageSize; ++i) check += image[i];
    if (check != sum) std::abort();
    zyl::MotReader::disposeImage(image);
    return 0;
}
