#pragma once
// The page a worker process of the two-process test prints: 4x6 size, a
// pattern of its own per seed, so each page on the printer tells whose it is.

#include <cstdint>
#include <vector>

namespace usbtest {

constexpr uint16_t kWorkerWidth = 1844, kWorkerHeight = 1240;
// Bytes the worker hands to one zylusb_write: 64 lines.
constexpr uint32_t kWorkerBytesPerCall = 64u * kWorkerWidth * 3;

inline std::vector<uint8_t> workerPage(uint8_t seed)
{
    std::vector<uint8_t> page(size_t(kWorkerWidth) * 3 * kWorkerHeight);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t((i / 3 + i / 5557 + seed * 61u) & 0xFF);
    return page;
}

}  // namespace usbtest
