#pragma once
// The device state of a printer object: the link state the transport reads
// (transport/link_state.h) and what the print job and the image pipeline
// keep: the colour binding, the line buffers, the page and pipeline settings
// and the paper selection. Initial values follow the object's field table;
// the object's one-time initialisation sets them.

#include <cstddef>
#include <cstdint>

#include "transport/link_state.h"

namespace zyl {

// Pixel map descriptor of the colour library (five 32-bit fields, the
// address widened to a pointer).
struct QorCMPixelMap {
    uint32_t width;
    uint32_t height;
    uint32_t components;
    uint32_t bytesPerLine;
    uint8_t *pixels;
};

// Colour library binding: 12 entry points resolved by name, the current
// colour world and the profile paths it was made from.
struct ColorBinding {
    using CreatLUTFn = int32_t (*)(void *, void *, void *);
    using CreateColorWorldFn = intptr_t (*)(int32_t intent, uint32_t *inputProfile, void *reserved,
                                            uint32_t *outputProfile, const uint8_t *tables);
    using MatchPixelMapFn = int32_t (*)(intptr_t world, const QorCMPixelMap *source, QorCMPixelMap *destination);
    using MatchPlaneMapFn = int32_t (*)(intptr_t world, void *source, void *destination);
    using ConvertColorWorldToIPBFn = int32_t (*)(intptr_t world, void *out);
    using OpenProfileFn = int32_t (*)(const char *path, uint32_t *profile);
    using CloseProfileFn = int32_t (*)(uint32_t *profile);
    using DisposeColorWorldFn = int32_t (*)(intptr_t world);
    using NumsOfPixCompFn = int32_t (*)(intptr_t world);
    using GetPartialProfileElementFn = int32_t (*)(uint32_t *profile, uint32_t tag, uint32_t offset, uint32_t *size,
                                                   void *data);
    using GetProfileHeaderFn = int32_t (*)(uint32_t *profile, uint8_t *header);

    uint16_t intent = 0;
    void *module = nullptr;
    int32_t loaded = 0;
    CreatLUTFn QorCMCreatLUT = nullptr;
    CreateColorWorldFn QorCMCreateColorWorld = nullptr;
    MatchPixelMapFn QorCMMatchPixelMap = nullptr;
    MatchPlaneMapFn QorCMMatchPlaneMap = nullptr;
    ConvertColorWorldToIPBFn QorCMConvertColorWorldToIPB = nullptr;
    OpenProfileFn QorCMOpenProfile = nullptr;
    CloseProfileFn QorCMCloseProfile = nullptr;
    DisposeColorWorldFn QorCMDisposeColorWorld = nullptr;
    NumsOfPixCompFn QorCMGetNumsOfInPixComp = nullptr;
    NumsOfPixCompFn QorCMGetNumsOfOutPixComp = nullptr;
    GetPartialProfileElementFn QorCMGetPartialProfileElement = nullptr;
    GetProfileHeaderFn QorCMGetProfileHeader = nullptr;
    intptr_t colorWorld = 0;
    char inputProfile[260] = {};
    char outputProfile[260] = {};
};

struct PaperRecord;  // a row of the paper table (lib/print/paper_table.h)

// Page data of the page sequence.
struct PageData {
    uint16_t pageId = 0;          // m_wPageID
    uint32_t heldBytes = 0;       // bytes of an incomplete image line kept back
    uint32_t bytesMoved = 0;      // print-line bytes moved into the output block
    uint32_t pageTotal = 0;       // print width x ncomp x print height
    uint32_t imageTotal = 0;      // width x ncomp x height
    uint32_t imageBytesDone = 0;  // image bytes that passed the pipeline
};

inline constexpr uint32_t kLineBufferSize = 131072;
inline constexpr uint32_t kStagingBufferSize = 16392;
inline constexpr uint32_t kOutputBlockSize = 4096;
inline constexpr uint32_t kBlankLineSize = 16392;
inline constexpr uint32_t kTwoImageBufferSize = 13796808;

struct PrintState {
    ColorBinding colorMatch;  // m_tColorMatch
    uint8_t colorArea[256] = {};

    // Line assembler buffers (allocated by open, freed by close).
    uint32_t outputCapacity = kOutputBlockSize;
    uint32_t outputFree = kOutputBlockSize;
    uint8_t *outputBlock = nullptr;
    uint32_t stagingFill = 0;
    uint8_t *stagingBuffer = nullptr;
    uint8_t *lineBuffer = nullptr;  // work buffer of the pipeline (131072)
    uint8_t *blankLine = nullptr;   // 16392 bytes of 0xFF

    const PaperRecord *currentPaper = nullptr;

    // Page settings.
    uint16_t copies = 1;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    uint16_t components = 3;
    uint16_t imageFormat = 3;
    uint16_t printMode = 1;
    PageData pageData;        // m_tData
    uint32_t rowCounter = 0;  // image rows taken in by the current image
    uint8_t *twoImageBuffer = nullptr;
    uint32_t twoImageFill = 0;
    uint8_t cutMode = 0;  // selected cut mode (byte 6 of the paper entry)

    // Image pipeline settings.
    int32_t kernel[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
    int32_t sharpeningInUse = 0;
    uint32_t kernelMask = 0;
    uint32_t pipelineValue = 0;
    uint8_t preTables[3][256] = {};   // pre-correction tables, components 0-2
    uint8_t postTables[3][256] = {};  // post-correction tables, components 0-2

    // Paper selection.
    int32_t paperSelected = 0;
    uint8_t selectedPaperEntry[12] = {};
};

// The whole device state of one object.
struct DeviceState : LinkState, PrintState {};

}  // namespace zyl
