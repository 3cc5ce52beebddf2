#pragma once
// Helpers for tests that write small files: a scratch directory removed at
// the end, and S-record lines with a correct count and checksum.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace zyltest {

class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device rd;
        m_path =
            std::filesystem::temp_directory_path() / ("zyl-maint-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string write(const std::string &name, const std::string &content) const
    {
        const std::filesystem::path p = m_path / name;
        std::ofstream out(p, std::ios::binary);
        out << content;
        return p.string();
    }
    std::string path(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string hex2(uint32_t v)
{
    static const char *digits = "0123456789ABCDEF";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]};
}

// One S-record of type 0-3 or 7-9 with the given address and data; the
// address field has the type's width.
inline std::string srec(int type, uint32_t address, const std::vector<uint8_t> &data = {})
{
    static const int addressBytes[10] = {2, 2, 3, 4, 0, 0, 0, 4, 3, 2};
    const int ab = addressBytes[type];
    const uint32_t count = static_cast<uint32_t>(ab + data.size() + 1);
    uint32_t sum = count;
    std::string line = "S" + std::to_string(type) + hex2(count);
    for (int i = ab - 1; i >= 0; --i) {
        const uint32_t b = (address >> (8 * i)) & 0xFF;
        sum += b;
        line += hex2(b);
    }
    for (uint8_t b : data) {
        sum += b;
        line += hex2(b);
    }
    line += hex2(255 - (sum & 0xFF));
    return line + "\r\n";
}

}  // namespace zyltest
