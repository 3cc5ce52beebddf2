#pragma once
// IniFile: reads an INI file the way the Windows profile-string functions
// do. Section and key names compare without regard to ASCII case; blanks
// around names and values are dropped; a value enclosed in matching single or
// double quotes loses them; lines starting with ';' and lines without '='
// are ignored; the first occurrence of a key wins. A missing file, section
// or key gives the caller's default.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zylflash {

class IniFile {
public:
    // Reads the file; false when it cannot be read (every lookup then gives
    // its default).
    bool load(const std::string &path);
    // Reads from text already in memory.
    void parse(std::string_view text);

    // The value of key in section, or def when there is none, cut to at
    // most maxChars characters (as a buffer of maxChars + 1 characters
    // would); *truncated tells whether anything was cut.
    std::string getString(std::string_view section, std::string_view key, std::string_view def, size_t maxChars,
                          bool *truncated = nullptr) const;
    // The value as an unsigned decimal number: def when the key is missing,
    // else the leading digits of the value (0 when there are none), at most
    // 4294967295.
    uint32_t getUnsigned(std::string_view section, std::string_view key, uint32_t def) const;

private:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    const Entry *find(std::string_view section, std::string_view key) const;

    std::vector<Entry> m_entries;  // in file order
};

}  // namespace zylflash
