/*
 * Holds the fixed table of paper records, ended by a row with id 0, and finds rows by media code,
 * image size and cut mode. buildPaperList turns the printer's media entries, given in print sizes,
 * into a list in image sizes for the matching rows. paperListOffers checks an entry against such a
 * list. Both lists share one layout: a count byte, then kPaperEntrySize-byte entries holding the
 * media code, a little-endian 16-bit width and height, byte 5 passed through, and the cut mode at
 * byte 6.
 */
#include "print/paper_table.h"

#include <cstring>

namespace zyl {

// Rows 500 and 600 share media 5 and a name but differ in print and image height, cut mode and gap
// lines.
const PaperRecord kPaperTable[kPaperTableRows] = {
    // id   name             media print h  print w  image h  image w  left cut gap
    {100, "L(5x3.5)", 1, 1088, 1548, 1088, 1548, 0, 0, 0},   {200, "PostCard(4x6)", 0, 1240, 1844, 1240, 1844, 0, 0, 0},
    {300, "4x6(Split)", 0, 1240, 1844, 1240, 1844, 0, 4, 0}, {400, "6x8", 6, 2434, 1844, 2434, 1844, 0, 0, 0},
    {500, "6x9", 5, 2740, 1844, 2740, 1844, 0, 0, 0},        {600, "6x9", 5, 2492, 1844, 1240, 1844, 0, 2, 12},
    {700, "5x7", 3, 2140, 1548, 2140, 1548, 0, 0, 0},        {0, "EOF", 0, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void putLe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

const PaperRecord *rowAt(uint32_t index)
{
    // The id-0 row ends the table, so lookups stop there even if slots remain.
    if (index >= kPaperTableRows || kPaperTable[index].id == 0) return nullptr;
    return &kPaperTable[index];
}

}  // namespace

const PaperRecord *firstPaper()
{
    return rowAt(0);
}

const PaperRecord *nextPaper(uint32_t index)
{
    if (index >= kPaperTableRows - 1) return nullptr;
    return rowAt(index + 1);
}

const PaperRecord *findPaper(uint8_t mediaCode, uint16_t imageHeight, uint16_t imageWidth, uint8_t cutMode)
{
    for (uint32_t i = 0; const PaperRecord *row = rowAt(i); ++i) {
        if (static_cast<uint8_t>(row->mediaCode) == mediaCode && row->imageHeight == imageHeight &&
            row->imageWidth == imageWidth && static_cast<uint8_t>(row->cutMode) == cutMode)
            return row;
    }
    return nullptr;
}

uint32_t buildPaperList(const uint8_t *payload, uint32_t payloadLength, uint8_t *list)
{
    std::memset(list, 0, kPaperListSize);
    if (payload == nullptr || payloadLength == 0) return 0;
    // The first payload byte is the entry count, cut down to what the payload bytes after it can
    // hold.
    uint32_t entries = payload[0];
    if (entries > (payloadLength - 1) / kPaperEntrySize) entries = (payloadLength - 1) / kPaperEntrySize;

    uint32_t count = 0;
    uint32_t position = 1;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint8_t *media = payload + 1 + e * kPaperEntrySize;
        // Every matching row adds an entry, so one printer entry can yield several. Example: media
        // 5, print 1844 x 2492 and cut 2 match row 600 and yield image 1844 x 1240.
        for (uint32_t i = 0; const PaperRecord *row = rowAt(i); ++i) {
            if (static_cast<uint8_t>(row->mediaCode) != media[0] || row->printWidth != le16(media + 1) ||
                row->printHeight != le16(media + 3) || static_cast<uint8_t>(row->cutMode) != media[6])
                continue;
            // Entries past the list size are counted but not written.
            if (position + kPaperEntrySize <= kPaperListSize) {
                uint8_t *out = list + position;
                out[0] = media[0];
                putLe16(out + 1, row->imageWidth);
                putLe16(out + 3, row->imageHeight);
                out[5] = media[5];
                out[6] = static_cast<uint8_t>(row->cutMode);
            }
            position += kPaperEntrySize;
            ++count;
        }
    }
    // The count byte keeps only the low 8 bits of the count.
    list[0] = static_cast<uint8_t>(count);
    return count;
}

bool paperListOffers(const uint8_t *list, uint32_t listLength, const uint8_t *entry)
{
    if (list == nullptr || listLength == 0) return false;
    const uint32_t count = list[0];
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = 1 + k * kPaperEntrySize;
        // An entry that would run past the list length ends the search.
        if (at + kPaperEntrySize > listLength) return false;
        const uint8_t *e = list + at;
        const uint16_t width = le16(e + 1);
        const uint16_t height = le16(e + 3);
        // A size whose bytes are all zero or all 0xFF ends the list.
        if ((width == 0xFFFF && height == 0xFFFF) || (width == 0 && height == 0)) return false;
        if (e[0] == entry[0] && width == le16(entry + 1) && height == le16(entry + 3) && e[5] == entry[5] &&
            e[6] == entry[6])
            return true;
    }
    return false;
}

}  // namespace zyl
