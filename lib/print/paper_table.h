#pragma once
// The paper table: the print formats the library knows, as constant data,
// with its three lookups, the building of the application's paper list from
// the printer's media list, and the check of a paper entry against that list.

#include <cstddef>
#include <cstdint>

#include <zylusb.h>

namespace zyl {

// One print format. Sizes are pixels (width) and lines (height).
struct PaperRecord {
    uint16_t id;
    char name[64];
    uint16_t mediaCode;  // compared and sent as a byte
    uint16_t printHeight;
    uint16_t printWidth;
    uint16_t imageHeight;
    uint16_t imageWidth;
    uint16_t leftOffset;  // where the image line starts inside the print line
    uint16_t cutMode;     // compared and sent as a byte
    uint16_t gapLines;    // blank lines between the two images of the two-image mode
};

// Rows examined at most, the terminator included.
inline constexpr uint32_t kPaperTableRows = 8;
// Cut mode of the two-image format.
inline constexpr uint8_t kTwoImageCutMode = 2;

// Size of a paper entry, the unit an application selects a format with.
inline constexpr uint32_t kPaperEntrySize = 10;
// Size of the paper list block: a count byte and up to ten entries.
inline constexpr uint32_t kPaperListSize = ZYLUSB_INFO_SIZE_PAPER;

extern const PaperRecord kPaperTable[kPaperTableRows];

// First row, or nullptr when the table is empty.
const PaperRecord *firstPaper();
// The row after the one at index, or nullptr past row 7 or at the terminator.
const PaperRecord *nextPaper(uint32_t index);
// The row with the given media code, image size and cut mode, or nullptr.
const PaperRecord *findPaper(uint8_t mediaCode, uint16_t imageHeight, uint16_t imageWidth, uint8_t cutMode);

// Builds the paper list block (kPaperListSize bytes, zeroed first) from the
// payload of the Get Media Information Command. Only media entries that lie
// wholly inside payloadLength bytes are read. Returns the entry count, which
// byte 0 also holds; only the first ten entries fit into the block.
uint32_t buildPaperList(const uint8_t *payload, uint32_t payloadLength, uint8_t *list);

// True when a paper list (as delivered, listLength bytes) offers the entry:
// media code, width, height, attribute and cut mode all equal.
bool paperListOffers(const uint8_t *list, uint32_t listLength, const uint8_t *entry);

}  // namespace zyl
