// Colour worlds of the colour binding: creation from two ICC profiles and
// the conversion of pixel maps.

#include <cstring>
#include <mutex>

#include "print/color_matching.h"
#include "transport/result.h"

namespace zyl {

namespace {

constexpr uint32_t kSpaceRgb = 0x52474220;   // 'RGB '
constexpr uint32_t kSpaceCmyk = 0x434D594B;  // 'CMYK'

// The profile's data colour space fits the component count.
bool spaceFits(const ColorBinding &b, uint32_t *profile, uint32_t components)
{
    // 128 bytes is the size of an ICC profile header; its data colour space field lies at offset
    // 16. memcpy reads the field without an unaligned access.
    uint8_t header[128] = {};
    b.QorCMGetProfileHeader(profile, header);
    uint32_t space = 0;
    std::memcpy(&space, header + 16, sizeof space);
    // Only 3 components with RGB, or 4 with CMYK, fit; any other count fails.
    return (components == 3 && space == kSpaceRgb) || (components == 4 && space == kSpaceCmyk);
}

}  // namespace

int ColorMatching::createColorWorld(ColorBinding &binding, uint32_t inputComponents, uint32_t outputComponents,
                                    const uint8_t *tables, uint16_t intent, uint16_t *rResult)
{
    if (binding.loaded != 1) return finishResult(0, rResult, ZYLUSB_CANNOT_LOAD_COLOR_LIBRARY);
    // The lock is held across dispose, open and create, so match in another thread never uses a
    // world while it is being replaced.
    std::lock_guard<std::mutex> lock(colorLock());
    // The old world is gone even when creation later fails, so a failed call leaves colorWorld at
    // 0 and colour matching off.
    if (binding.colorWorld != 0) {
        binding.QorCMDisposeColorWorld(binding.colorWorld);
        binding.colorWorld = 0;
    }
    if (binding.inputProfile[0] == '\0' || binding.outputProfile[0] == '\0')
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);

    uint32_t input = 0;
    // A non-zero return means the open failed. No profile is open yet, so there is nothing to
    // close.
    if (binding.QorCMOpenProfile(binding.inputProfile, &input) != 0)
        return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    if (!spaceFits(binding, &input, inputComponents)) {
        // From here on, each failure path closes every profile opened so far.
        binding.QorCMCloseProfile(&input);
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    }
    uint32_t output = 0;
    if (binding.QorCMOpenProfile(binding.outputProfile, &output) != 0) {
        binding.QorCMCloseProfile(&input);
        return finishResult(0, rResult, ZYLUSB_CANNOT_ACCESS_PROFILE);
    }
    if (!spaceFits(binding, &output, outputComponents)) {
        binding.QorCMCloseProfile(&input);
        binding.QorCMCloseProfile(&output);
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    }

    binding.intent = intent;
    // binding.intent keeps the value given, but intents above 3 reach the library as 0. For
    // example, intent 5 is stored as 5 and the world is made with 0.
    const int32_t passed = intent <= 3 ? intent : 0;
    const intptr_t world = binding.QorCMCreateColorWorld(passed, &input, nullptr, &output, tables);
    // Both profiles are closed right after the create call, whether or not it made a world.
    binding.QorCMCloseProfile(&input);
    binding.QorCMCloseProfile(&output);
    binding.colorWorld = world;
    // A zero world gives 0 with the memory-full code; otherwise 1 with code 0.
    return finishResult(world != 0, rResult, world != 0 ? 0 : ZYLUSB_MEMORY_FULL);
}

int ColorMatching::match(ColorBinding &binding, const uint8_t *source, uint32_t width, uint32_t lines,
                         uint8_t *destination)
{
    // Returns 0 without touching the library when it is not bound or no world exists.
    if (binding.loaded != 1 || binding.colorWorld == 0) return 0;
    std::lock_guard<std::mutex> lock(colorLock());
    const int32_t in = binding.QorCMGetNumsOfInPixComp(binding.colorWorld);
    const int32_t out = binding.QorCMGetNumsOfOutPixComp(binding.colorWorld);
    // The pipeline's pixels have three components and are converted in place.
    if (in != 3 || out != 3) return 0;
    // The rows are tightly packed: bytesPerLine is width times 3. For example, width 1000 gives
    // 3000 bytes per line.
    QorCMPixelMap src{width, lines, static_cast<uint32_t>(in), width * static_cast<uint32_t>(in),
                      const_cast<uint8_t *>(source)};
    QorCMPixelMap dst{width, lines, static_cast<uint32_t>(out), width * static_cast<uint32_t>(out), destination};
    // The library's 0 for success becomes this function's 1.
    return binding.QorCMMatchPixelMap(binding.colorWorld, &src, &dst) == 0 ? 1 : 0;
}

}  // namespace zyl
