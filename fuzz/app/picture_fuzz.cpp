// libFuzzer target: any bytes as a JPEG (ZYLAPP_FUZZ_JPEG) or PNG job
// document, read and fitted onto 4x6 paper as the application does: the
// size limits, the memory bound and the refusal of damaged data hold, and
// whatever is accepted renders a whole page.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_fit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    std::FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (file == nullptr) return 0;
    zylapp::FittingTarget target(1844, 1240, zylapp::Scaling::Fill, zylapp::Turn::Auto);
    std::string error;
#ifdef ZYLAPP_FUZZ_JPEG
    const bool ok = zylapp::readJpeg(file, target, error);
#else
    const bool ok = zylapp::readPng(file, target, error);
#endif
    std::fclose(file);
    if (ok) {
        const zylapp::RgbImage page = target.page();
        if (page.rgb.size() != size_t{1844} * 1240 * 3) std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
