#pragma once
// MotReader: reads a Motorola S-record ("MOT") file into one memory image.
//
// A run reads the whole file once, strictly sequentially through a read
// buffer. The scan pass checks the file and finds the extent of its data
// records; the build pass fills an image that covers a given address window
// (unwritten bytes hold the fill byte) and sums it. newImage runs both passes
// the way the maintenance export does.

#include <cstdint>

#include <zylusb_result.h>

#include "print/file_access.h"

namespace zyl {

// Result codes of the reader.
enum : uint16_t {
    kMotOk = ZYLUSB_SUCCESS,
    kMotMemoryFull = ZYLUSB_MEMORY_FULL,
    kMotFileError = ZYLUSB_CANNOT_ACCESS_PROFILE,
    kMotSyntaxError = ZYLUSB_MOT_SYNTAX,
    kMotChecksumError = ZYLUSB_MOT_CHECKSUM,
    kMotAddressRange = ZYLUSB_MOT_ADDRESS_RANGE,
};

struct MotReadRequest {
    // in
    const char *fileName = nullptr;
    uint32_t lowerBound = 0;  // first address of the window (build pass)
    uint32_t upperBound = 0;  // last address of the window, inclusive
    int32_t scanOnly = 1;     // 1: scan pass, 0: build pass
    uint8_t fillByte = 0xFF;
    uint32_t bufferSize = 0x40000;
    // out
    uint32_t lowestAddress = 0xFFFFFFFF;  // smallest start of a data record
    uint32_t highestAddress = 0;          // largest last data byte address
    uint8_t *image = nullptr;             // the caller's after a good build pass
    uint32_t imageSize = 0;
    uint32_t imageSum = 0;
};

class MotReader {
public:
    MotReader() = default;
    MotReader(const MotReader &) = delete;
    MotReader &operator=(const MotReader &) = delete;

    // Fill byte and read buffer size used by newImage.
    static constexpr uint8_t kFillByte = 0xFF;
    static constexpr uint32_t kBufferSize = 0x40000;
    // Largest image a build pass allocates; a wider window is refused with
    // 1000 instead of asking for gigabytes because of two distant records.
    static constexpr uint32_t kMaxImageSize = 256u * 1024u * 1024u;

    // One run: 1 and code 0, or 0 and the failure's code (no image then).
    int run(MotReadRequest &request, uint16_t *rResult);

    // Scan pass, then build pass over the extent found. Returns the image
    // (release with disposeImage) or nullptr; out-pointers may be null.
    // rStartAddress and rEndAddress are written only on success.
    uint8_t *newImage(const char *fileName, uint32_t *rSize, uint32_t *rSum, uint32_t *rStartAddress,
                      uint32_t *rEndAddress, uint16_t *rResult);

    // The same two over bytes in memory instead of a file (for fuzzing and
    // for callers that hold the file already); fileName is not used.
    int runOnMemory(MotReadRequest &request, const uint8_t *data, uint32_t size, uint16_t *rResult);
    uint8_t *newImageFromMemory(const uint8_t *data, uint32_t size, uint32_t *rSize, uint32_t *rSum,
                                uint32_t *rStartAddress, uint32_t *rEndAddress, uint16_t *rResult);

    // Releases an image of newImage or run; null is ignored.
    static void disposeImage(uint8_t *image);

private:
    class Parser;
    struct MemoryFile {
        const uint8_t *data;
        uint32_t size;
    };

    int runOn(MotReadRequest &request, const MemoryFile *memory, uint16_t *rResult);
    uint8_t *newImageFrom(const char *fileName, const MemoryFile *memory, uint32_t *rSize, uint32_t *rSum,
                          uint32_t *rStartAddress, uint32_t *rEndAddress, uint16_t *rResult);

    FileAccess m_files;
};

}  // namespace zyl
