/*
 * Holds the printer-information tag table and the builders that turn the printer's raw replies
 * into fixed blocks for the application. The table is expanded from the ZYL_PRINTER_INFO_TAGS
 * list, and findTag is the lookup that getPrinterInfo and setPrinterInfo both start from. Builders
 * zero whatever the reply does not cover, so a short or null reply still gives a defined block.
 */
#include "print/printer_info_tags.h"

#include <cstring>

#include "transport/status_reply.h"

namespace zyl {

namespace {

constexpr TagInfo kTags[] = {
#define ZYL_TAG_ROW(name, getSize, set) {#name, name, getSize, set},
    ZYL_PRINTER_INFO_TAGS(ZYL_TAG_ROW)
#undef ZYL_TAG_ROW
};

// A byte that is not a hexadecimal digit yields 0, so a malformed model number still converts.
uint8_t hexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

}  // namespace

const TagInfo *findTag(uint16_t number)
{
    for (const TagInfo &t : kTags)
        if (t.number == number) return &t;
    return nullptr;
}

void copyPayloadBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t *block, uint32_t size)
{
    std::memset(block, 0, size);
    if (payload != nullptr) std::memcpy(block, payload, payloadLength < size ? payloadLength : size);
}

void buildModelBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t *block)
{
    uint8_t text[48] = {};
    if (payload != nullptr) std::memcpy(text, payload, payloadLength < sizeof text ? payloadLength : sizeof text);
    std::memset(block, 0, 48);
    // Characters 0-1 give byte 1, 2-3 byte 0, 4-5 byte 3, 6-7 byte 2.
    static constexpr uint8_t kTarget[4] = {1, 0, 3, 2};
    // Example: text "12345678" gives block[1]=0x12, block[0]=0x34, block[3]=0x56 and
    // block[2]=0x78; characters 8 to 47 then fill bytes 4 to 43, leaving 44 to 47 zero.
    for (int pair = 0; pair < 4; ++pair)
        block[kTarget[pair]] = static_cast<uint8_t>((hexDigit(text[2 * pair]) << 4) | hexDigit(text[2 * pair + 1]));
    std::memcpy(block + 4, text + 8, 40);
}

void buildStatusBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t *block)
{
    copyPayloadBlock(payload, payloadLength, block, 24);
}

void buildErrorCodeBlock(const uint8_t *response, uint32_t responseLength, uint8_t *block)
{
    block[0] = 0;
    block[1] = 0;
    // The code bytes are taken only when the response reaches byte 7 and that byte marks the error
    // state; otherwise both stay zero.
    if (response != nullptr && responseLength >= 8 && response[7] == kErrorState) {
        block[0] = response[2];
        block[1] = response[3];
    }
}

void buildJobStatusBlock(const uint8_t *payload, uint32_t payloadLength, uint8_t printer, uint8_t *block)
{
    // The payload is copied into a zeroed buffer up to kFieldsEnd, so fields beyond a short
    // payload read as 0.
    uint8_t p[status_reply::kFieldsEnd] = {};
    if (payload != nullptr) std::memcpy(p, payload, payloadLength < sizeof p ? payloadLength : sizeof p);
    using namespace status_reply;
    block[0] = p[kJobNumber1];
    block[1] = printer;
    block[2] = p[kJobNumber2];
    block[3] = printer;
    std::memcpy(block + 4, p + kSlot1Record, kRecordSize);
    block[10] = p[kSlot1State];
    std::memcpy(block + 11, p + kSlot2Record, kRecordSize);
    block[17] = p[kSlot2State];
}

uint8_t nextJobNumber(uint8_t slot1, uint8_t slot2)
{
    // Example: slots 5 and 9 give 10; slots 255 and 1 give 256, too large, so the search returns
    // 2, the first number neither slot holds.
    const unsigned candidate = (slot1 > slot2 ? slot1 : slot2) + 1u;
    if (candidate <= 255) return static_cast<uint8_t>(candidate);
    for (unsigned n = 1; n <= 255; ++n)
        if (n != slot1 && n != slot2) return static_cast<uint8_t>(n);
    return 1;  // unreachable: two slots cannot hold 255 numbers
}

}  // namespace zyl
