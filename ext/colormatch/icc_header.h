// The 128-byte ICC profile header as platform colour interfaces deliver it:
// the file stores it big-endian; callers read its 16- and 32-bit fields as
// host numbers (bytes 16-19 as a host uint32_t are 0x52474220 for 'RGB ').
#pragma once

#include <array>
#include <cstdint>

namespace qorcm {

using IccHeader = std::array<uint8_t, 128>;

// Converts a header as stored in the file to host byte order.
IccHeader headerToHostOrder(const uint8_t* fileHeader);

}  // namespace qorcm
