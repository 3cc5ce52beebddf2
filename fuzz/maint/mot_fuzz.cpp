// libFuzzer target: any bytes as a MOT file, read from memory by both passes
// (no file per input). The image must cover exactly the range the reader
// reports and hold the sum it reports; a failure leaves nothing behind.

#include <cstdint>
#include <cstdlib>

#include "maint/mot_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0xFFFFFFFFu) return 0;
    zyl::MotReader reader;
    // The scan pass alone first: an extent of more than 1 MiB (two distant
    // records) would make the build pass fill a large image on every run
    // and slow the search down without reaching new code.
    zyl::MotReadRequest scan;
    uint16_t scanCode = 0;
    if (reader.runOnMemory(scan, data, static_cast<uint32_t>(size), &scanCode) == 1 &&
        scan.lowestAddress <= scan.highestAddress && scan.highestAddress - scan.lowestAddress >= (1u << 20))
        return 0;
    uint32_t imageSize = 0, sum = 0, start = 0, end = 0;
    uint16_t code = 0;
    uint8_t *image =
        reader.newImageFromMemory(data, static_cast<uint32_t>(size), &imageSize, &sum, &start, &end, &code);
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
