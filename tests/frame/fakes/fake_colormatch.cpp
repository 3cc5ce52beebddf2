// In-test colour library: the twelve entry points, doing nothing useful.
// Built as libR7310ColorMatch.so and libQorColorMatch.so.

#include <cstdint>

// Gives each entry point C linkage and default visibility, so the shared library exports it under
// its plain unmangled name.
#define FAKE_API extern "C" __attribute__((visibility("default")))

FAKE_API int32_t QorCMCreatLUT(void *, void *, void *)
{
    return 0;
}
// Every colour world handed out is 0, and the functions taking a world ignore it.
FAKE_API intptr_t QorCMCreateColorWorld(int32_t, uint32_t *, void *, uint32_t *, const uint8_t *)
{
    return 0;
}
FAKE_API int32_t QorCMMatchPixelMap(intptr_t, const void *, void *)
{
    // Matching returns 1 and leaves the output map untouched, so pixels pass through unconverted.
    return 1;
}
FAKE_API int32_t QorCMMatchPlaneMap(intptr_t, void *, void *)
{
    return 1;
}
FAKE_API int32_t QorCMConvertColorWorldToIPB(intptr_t, void *)
{
    return 1;
}
FAKE_API int32_t QorCMOpenProfile(const char *, uint32_t *)
{
    return 1;
}
FAKE_API int32_t QorCMCloseProfile(uint32_t *)
{
    return 0;
}
FAKE_API int32_t QorCMDisposeColorWorld(intptr_t)
{
    return 0;
}
// Input and output component counts are both fixed at 3, whatever world is passed.
FAKE_API int32_t QorCMGetNumsOfInPixComp(intptr_t)
{
    return 3;
}
FAKE_API int32_t QorCMGetNumsOfOutPixComp(intptr_t)
{
    return 3;
}
FAKE_API int32_t QorCMGetPartialProfileElement(uint32_t *, uint32_t, uint32_t, uint32_t *, void *)
{
    return 1;
}
FAKE_API int32_t QorCMGetProfileHeader(uint32_t *, uint8_t *)
{
    return 0;
}
