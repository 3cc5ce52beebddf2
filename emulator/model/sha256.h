#pragma once
// SHA-256 of the bytes a page was received with, for the page's JSON record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zylemu {

class Sha256 {
public:
    Sha256();
    void update(const uint8_t *data, size_t size);
    std::array<uint8_t, 32> finish();
    static std::string hex(const uint8_t *data, size_t size);

private:
    void block(const uint8_t *p);
    std::array<uint32_t, 8> m_h;
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    uint64_t m_length = 0;
};

}  // namespace zylemu
