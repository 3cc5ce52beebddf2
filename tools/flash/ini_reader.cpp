/*
 * Parses INI text into a flat list of section, key and value entries in file order, and answers
 * every lookup by scanning that list. load reads the whole file into memory and hands it to parse;
 * getString and getUnsigned both go through find, which returns the earliest matching entry.
 */
#include "ini_reader.h"

#include <fstream>
#include <sstream>

namespace zylflash {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

bool IniFile::load(const std::string &path)
{
    m_entries.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    parse(text.str());
    return true;
}

void IniFile::parse(std::string_view text)
{
    m_entries.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Lines before the first section header give no entries, even well-formed key=value lines.
    bool inSection = false;
    std::string section;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // The last line may lack a '\n'; then the whole rest is consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without ']' takes everything after '[' as its name, so "[USB" names section
            // "USB"; with a ']', any text after it is ignored.
            section = std::string(trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            inSection = true;
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string_view::npos) continue;
        // The key ends at the first '=', so "A=b=c" gives key "A" and value "b=c". Trimming comes
        // before unquoting, so blanks inside the quotes stay. Duplicate keys are all stored.
        m_entries.push_back(
            {section, std::string(trim(line.substr(0, eq))), std::string(unquote(trim(line.substr(eq + 1))))});
    }
}

const IniFile::Entry *IniFile::find(std::string_view section, std::string_view key) const
{
    for (const Entry &e : m_entries)
        if (equalNoCase(e.section, section) && equalNoCase(e.key, key)) return &e;
    return nullptr;
}

std::string IniFile::getString(std::string_view section, std::string_view key, std::string_view def, size_t maxChars,
                               bool *truncated) const
{
    const Entry *e = find(section, key);
    std::string_view value = e != nullptr ? std::string_view(e->value) : def;
    // maxChars counts bytes and also cuts the default: "abcdef" with maxChars 4 gives "abcd" with
    // *truncated set.
    if (truncated != nullptr) *truncated = value.size() > maxChars;
    return std::string(value.substr(0, maxChars));
}

uint32_t IniFile::getUnsigned(std::string_view section, std::string_view key, uint32_t def) const
{
    const Entry *e = find(section, key);
    if (e == nullptr) return def;
    uint64_t value = 0;
    for (char c : e->value) {
        // Parsing stops at the first non-digit: "250ms" gives 250 and "-5" gives 0.
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // The check runs after each digit in 64 bits, so "99999999999" saturates at 4294967295
        // instead of wrapping.
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace zylflash
