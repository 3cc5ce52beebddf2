// The 128-byte ICC profile header as platform colour interfaces deliver it:
// the file stores it big-endian; callers read its 16- and 32-bit fields as
// host numbers (bytes 16-19 as a host uint32_t are 0x52474220 for 'RGB ').
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qorcm {

using IccHeader = std::array<uint8_t, 128>;

// Converts a header as stored in the file to host byte order.
IccHeader headerToHostOrder(const uint8_t *fileHeader);

// True when a profile's bytes hold what its header and tag table promise:
// the 'acsp' signature, a declared size within the bytes, a tag table inside
// that size, and every tag's data inside it. A profile cut short or with tag
// offsets out of range fails here.
bool iccLayoutSound(const uint8_t *data, size_t size);

}  // namespace qorcm
