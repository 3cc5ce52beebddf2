#include "icc_header.h"

#include <cstring>

namespace qorcm {
namespace {

// The numeric fields of the ICC header (offset, width in bytes). Everything
// else (profile ID, reserved bytes) is a byte string and stays as stored.
struct Field {
    uint8_t offset;
    uint8_t width;
};

constexpr Field kFields[] = {
    {0, 4},  {4, 4},  {8, 4},  {12, 4}, {16, 4}, {20, 4},                    // size, CMM, version, class, space, PCS
    {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 2}, {34, 2},                    // date and time
    {36, 4}, {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4},  // 'acsp' .. intent
    {68, 4}, {72, 4}, {76, 4},                                               // illuminant X, Y, Z
    {80, 4},                                                                 // creator
};

uint32_t be32(const uint8_t *p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

constexpr size_t kHeaderSize = 128;
constexpr size_t kTagEntrySize = 12;

}  // namespace

bool iccLayoutSound(const uint8_t *data, size_t size)
{
    if (data == nullptr || size < kHeaderSize + 4) return false;
    if (std::memcmp(data + 36, "acsp", 4) != 0) return false;
    const uint64_t declared = be32(data);
    if (declared < kHeaderSize + 4 || declared > size) return false;
    const uint64_t count = be32(data + kHeaderSize);
    if (kHeaderSize + 4 + count * kTagEntrySize > declared) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + kHeaderSize + 4 + i * kTagEntrySize;
        const uint64_t offset = be32(entry + 4);
        const uint64_t length = be32(entry + 8);
        if (offset < kHeaderSize || length == 0 || offset + length > declared) return false;
    }
    return true;
}

IccHeader headerToHostOrder(const uint8_t *fileHeader)
{
    IccHeader out;
    std::memcpy(out.data(), fileHeader, out.size());
    for (const Field &f : kFields) {
        uint32_t value = 0;
        for (int i = 0; i < f.width; ++i) value = (value << 8) | fileHeader[f.offset + i];
        if (f.width == 4) {
            std::memcpy(out.data() + f.offset, &value, 4);
        } else {
            uint16_t narrow = static_cast<uint16_t>(value);
            std::memcpy(out.data() + f.offset, &narrow, 2);
        }
    }
    return out;
}

}  // namespace qorcm
