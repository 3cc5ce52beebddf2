#pragma once
// The printer-information tags: numbers, get sizes and what a set does, as
// one table, and the builders that turn the printer's answers into the
// fixed-layout blocks the application receives.

#include <cstdint>

#include <zylusb.h>

namespace zyl {

// What setting a tag does.
enum class TagSet : uint8_t {
    None,            // cannot be set
    Paper,           // selects a paper entry for the next pages
    PrintMode,       // stores the print mode (1, 2 or 3)
    UniqueString,    // Set Printer Unique String Command
    EepromData,      // refused (see print_job_printer_info.cpp)
    OperationButton  // Operation Button Command with 0 or 1
};

// X(tag of zylusb.h, get size (0 = cannot be read), set kind)
#define ZYL_PRINTER_INFO_TAGS(X)                                           \
    X(PINFTAG_PAPER, ZYLUSB_INFO_SIZE_PAPER, TagSet::Paper)                \
    X(PINFTAG_MODEL, ZYLUSB_INFO_SIZE_MODEL, TagSet::None)                 \
    X(PINFTAG_ENGID, ZYLUSB_INFO_SIZE_ENGID, TagSet::None)                 \
    X(PINFTAG_STATUS, ZYLUSB_INFO_SIZE_STATUS, TagSet::None)               \
    X(PINFTAG_ERRCODE, ZYLUSB_INFO_SIZE_ERRCODE, TagSet::None)             \
    X(PINFTAG_JOBSTATUS, ZYLUSB_INFO_SIZE_JOBSTATUS, TagSet::None)         \
    X(PINFTAG_PRINTMODE, 0, TagSet::PrintMode)                             \
    X(PINFTAG_UNIQUESTR, ZYLUSB_INFO_SIZE_UNIQUESTR, TagSet::UniqueString) \
    X(PINFTAG_EEPDATA, ZYLUSB_INFO_SIZE_EEPDATA, TagSet::EepromData)       \
    X(PINFTAG_OPBUTTON, 0, TagSet::OperationButton)                        \
    X(PINFTAG_ERRLOG, ZYLUSB_INFO_SIZE_ERRLOG, TagSet::None)

struct TagInfo {
    const char *name;
    uint16_t number;
    uint16_t getSize;  // 0: the tag cannot be read
    TagSet set;
};

// The tag's row, or nullptr for a number that is no tag.
const TagInfo *findTag(uint16_t number);

// Layout constants of the blocks.
inline constexpr uint32_t kFirmwareComponents = 7;
inline constexpr uint32_t kFirmwareRecordSize = 38;
inline constexpr uint8_t kErrorState = 0x11;

// Each builder fills the tag's whole block (its get size); bytes that the
// printer's answer does not reach are zero.

// PINFTAG_MODEL from the Get Model Name payload. The two leading numbers are
// four hexadecimal digits each; a character that is no hexadecimal digit
// counts as digit 0.
void buildModelBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t *block);
// PINFTAG_STATUS from the Get Status payload.
void buildStatusBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t *block);
// PINFTAG_ERRCODE from the whole Get Status response.
void buildErrorCodeBlock(const uint8_t *response, uint32_t responseLength, uint8_t *block);
// PINFTAG_JOBSTATUS from the Get Status payload and the selected printer.
void buildJobStatusBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t printer, uint8_t *block);
// Copies the first min(payloadLength, size) payload bytes and zeroes the rest
// (PINFTAG_UNIQUESTR, PINFTAG_EEPDATA, PINFTAG_ERRLOG, one PINFTAG_ENGID record).
void copyPayloadBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t *block, uint32_t size);

// The job number a new page gets from the numbers held in the printer's two
// job slots: one above the higher, or, past 255, the smallest of 1 to 255
// that neither slot holds.
uint8_t nextJobNumber(uint8_t slot1, uint8_t slot2);

}  // namespace zyl
