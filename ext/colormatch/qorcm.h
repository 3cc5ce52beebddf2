/*
 * qorcm.h - entry points of the colour library (libR7310ColorMatch.so,
 * libQorColorMatch.so), loaded by the SDK libraries at run time.
 *
 * Profiles are opened from ICC files and named by a 32-bit reference that the
 * library fills; a colour world (a transform followed by three post-correction
 * tables) is named by a nonzero handle. All entry points may be called from
 * several threads.
 */
#ifndef QORCM_H
#define QORCM_H

#include <stdint.h>

#if defined(_WIN32)
#define QORCM_API __declspec(dllexport)
#else
#define QORCM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the entry points that report an outcome (0 is success). */
enum {
    QORCM_OK = 0,
    QORCM_ERR_PARAM = 1,       /* null pointer, bad size, bad intent, mismatching map */
    QORCM_ERR_PROFILE = 2,     /* file missing, unreadable or not an ICC profile */
    QORCM_ERR_REFERENCE = 3,   /* unknown or closed profile reference / colour world */
    QORCM_ERR_UNSUPPORTED = 4, /* entry point not provided by this library */
    QORCM_ERR_MEMORY = 5
};

/* One pixel map: chunky 8-bit pixels, lines bytesPerLine apart. */
typedef struct QorCMPixelMap {
    uint32_t width;
    uint32_t height;
    uint32_t components;
    uint32_t bytesPerLine;
    uint8_t *pixels;
} QorCMPixelMap;

enum { QORCM_HEADER_SIZE = 128, QORCM_TABLE_BLOCK_SIZE = 1280 };

/* Opens an ICC profile file; 0 and a nonzero reference in *profile, else an
 * error and *profile = 0. */
QORCM_API int32_t QorCMOpenProfile(const char *path, uint32_t *profile);
/* The 128-byte ICC header with its 16- and 32-bit fields in host byte order. */
QORCM_API int32_t QorCMGetProfileHeader(uint32_t *profile, uint8_t header[128]);
/* Closes the profile and sets *profile to 0. */
QORCM_API int32_t QorCMCloseProfile(uint32_t *profile);

/* A colour world from the input to the output profile with the ICC intent
 * (0-3): the transform, then tables 1-3 of the 1280-byte table block applied
 * to output components 0-2 (tables 0 and 4 are not used; a null block means
 * no correction). `reserved` is ignored. 0 on failure. The profiles may be
 * closed afterwards. */
QORCM_API intptr_t QorCMCreateColorWorld(int32_t intent, uint32_t *inputProfile, void *reserved,
                                         uint32_t *outputProfile, const uint8_t tables[1280]);
QORCM_API int32_t QorCMDisposeColorWorld(intptr_t world);
/* Components per input / output pixel (3 for RGB, 4 for CMYK), 0 for a bad world. */
QORCM_API int32_t QorCMGetNumsOfInPixComp(intptr_t world);
QORCM_API int32_t QorCMGetNumsOfOutPixComp(intptr_t world);
/* Converts the source map into the destination map (same width and height;
 * components as the world says). The maps may be the same memory. */
QORCM_API int32_t QorCMMatchPixelMap(intptr_t world, const QorCMPixelMap *source, QorCMPixelMap *destination);

/* Present for the loader; not provided (QORCM_ERR_UNSUPPORTED). */
QORCM_API int32_t QorCMCreatLUT(void);
QORCM_API int32_t QorCMMatchPlaneMap(void);
QORCM_API int32_t QorCMConvertColorWorldToIPB(void);
QORCM_API int32_t QorCMGetPartialProfileElement(void);

#ifdef __cplusplus
}
#endif

#endif /* QORCM_H */
