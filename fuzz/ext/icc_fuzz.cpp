// libFuzzer target: any bytes as an ICC profile, through the colour
// library's checks: the header conversion, the layout check, and LittleCMS
// on what the check lets through (reading every tag it lists).

#include <lcms2.h>

#include <cstdint>
#include <cstdlib>

#include "icc_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= 128) (void)qorcm::headerToHostOrder(data);
    if (!qorcm::iccLayoutSound(data, size)) return 0;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    if (profile == nullptr) return 0;
    const cmsInt32Number tags = cmsGetTagCount(profile);
    for (cmsInt32Number i = 0; i < tags; ++i)
        (void)cmsReadTag(profile, cmsGetTagSignature(profile, static_cast<cmsUInt32Number>(i)));
    cmsCloseProfile(profile);
    return 0;
}
