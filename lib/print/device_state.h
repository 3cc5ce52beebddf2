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

    // Rendering intent of the current colour world (setIcctable's intent).
    uint16_t intent = 0;
    // The loaded colour library and 1 once every entry point was found; set
    // by ColorMatching::load at the object's open (not for a download open),
    // cleared by its unload at close and at the next open.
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
    // The colour world the pipeline converts each line with, 0 when colour
    // matching is off; made by ColorMatching::createColorWorld from the two
    // profile paths setIcctable stored (color_matching_world.cpp).
    intptr_t colorWorld = 0;
    char inputProfile[260] = {};
    char outputProfile[260] = {};
};

struct PaperRecord;  // a row of the paper table (lib/print/paper_table.h)

// Page data of the page sequence.
struct PageData {
    uint16_t m_wPageID = 0;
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

// What the print job and the image pipeline keep between the calls of a
// page: set by the exports that configure a page (imageformat, copies,
// setPrinterInfo, setmtf, setIcctable), read by startpage, write and
// endpage (print_job.cpp, image_pipeline.cpp, line_assembler.cpp,
// page_writer.cpp).
struct PrintState {
    ColorBinding m_tColorMatch;   // the colour library and the current colour world
    uint8_t colorArea[256] = {};  // unused room kept from the object's field table

    // Line assembler buffers (allocated by open, freed by close).
    // The output block: print lines are packed into it and each full block
    // (or the page's last, partly filled one) is sent to the printer;
    // outputFree is the room left of outputCapacity.
    uint32_t outputCapacity = kOutputBlockSize;
    uint32_t outputFree = kOutputBlockSize;
    uint8_t *outputBlock = nullptr;
    uint32_t stagingFill = 0;  // kept from the object's field table; reset with the buffers, not read
    // One print line being built: the image line at the paper's left offset
    // on a white (0xFF) background, print width x ncomp bytes.
    uint8_t *stagingBuffer = nullptr;
    uint8_t *lineBuffer = nullptr;  // work buffer of the pipeline (131072): one image line at a time
    uint8_t *blankLine = nullptr;   // 16392 bytes of 0xFF: the gap lines between two images

    // The paper-table row of the page in progress: set by startpage from the
    // selected paper, cleared when the next page starts; write refuses to
    // run without it.
    const PaperRecord *currentPaper = nullptr;

    // Page settings.
    uint16_t copies = 1;       // zylusb_copies (1..kMaxCopies), sent in the page's Print command
    uint16_t imageWidth = 0;   // zylusb_imageformat: image size in pixels, checked against the paper
    uint16_t imageHeight = 0;  // (the two-image write sets the height of one half)
    uint16_t components = 3;   // zylusb_imageformat: bytes per pixel (only 3)
    uint16_t imageFormat = 3;  // zylusb_imageformat: 3 = pixels as given, 4 = first and third component swapped
    // The Print command's print-mode byte: setPrinterInfo's print-mode tag
    // (1..3); a selection by printer id sets it back to 1.
    uint16_t printMode = 1;
    PageData m_tData;
    uint32_t rowCounter = 0;  // image rows taken in by the current image
    // Two-image cut mode: both images of the page are collected here
    // (allocated by imageformat when the selected paper cuts in two) and
    // sent once the last byte arrived; twoImageFill counts the bytes in.
    uint8_t *twoImageBuffer = nullptr;
    uint32_t twoImageFill = 0;
    uint8_t cutMode = 0;  // selected cut mode (byte 6 of the paper entry)

    // Image pipeline settings (setmtf; image_pipeline.cpp).
    // The 3 x 3 sharpening kernel k0..k8, row by row, scale 100; the
    // identity kernel (100 in the centre) while sharpening is off.
    int32_t kernel[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
    int32_t sharpeningInUse = 0;  // 1 when setmtf gave a kernel other than the identity
    uint32_t kernelMask = 0;      // bit i set when k(i) is not 0; no corner bit: the five-tap filter
    uint32_t pipelineValue = 0;   // kept from the object's field table; not read
    // setIcctable's correction tables of components 0-2, applied to each
    // pixel before and after the colour world (identity from the object's
    // initialisation; the pipeline skips a set that is all identity).
    uint8_t preTables[3][256] = {};
    uint8_t postTables[3][256] = {};

    // Paper selection: setPrinterInfo's paper tag stores the 8-byte paper
    // entry (media code, image width and height as 16-bit little-endian,
    // ..., cut mode at byte 6) after the printer offered it; startpage finds
    // the paper-table row from it and refuses a page whose image size
    // differs. paperSelected is 0 again when a later paper selection fails.
    int32_t paperSelected = 0;
    uint8_t selectedPaperEntry[12] = {};
};

// The whole device state of one object.
struct DeviceState : LinkState, PrintState {};

}  // namespace zyl
