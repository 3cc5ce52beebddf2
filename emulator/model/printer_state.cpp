/*
 * Builds the factory state of a virtual printer and converts it to and from a line-based text
 * form. factory() fills the seven firmware records from a built-in table, sets both tone curves to
 * linear ramps, derives the unique string from the serial and copies the serial into EEPROM.
 * serialize() writes a header line, then one "key value" line per field, with byte arrays as
 * lowercase hex. parse() checks that header, then lays each recognised line over a copy of a base
 * state, so keys the text lacks keep the base values. The hex and decimal helpers reject any
 * malformed field outright.
 */
#include "printer_state.h"

#include <cstring>
#include <sstream>

namespace zylemu {
namespace {

// One built-in firmware record: the component name and type text that defaultRecord() copies into
// fixed-width fields.
struct DefaultRecord {
    const char *name;
    const char *type;
};

// Components 1 to 7; 2 (MAIN), 4 (DSP), 6 (USB) and 7 (TABLE) are the ones
// a download rewrites.
constexpr DefaultRecord kDefaultRecords[kFirmwareComponents] = {
    {"BOOT", "ZYL-R7310 BOOT"}, {"MAIN", "ZYL-R7310 MAIN"}, {"ENGINE", "ZYL-R7310 ENGINE"}, {"DSP", "ZYL-R7310 DSP"},
    {"FPGA", "ZYL-R7310 FPGA"}, {"USB", "ZYL-R7310 USB"},   {"TABLE", "ZYL-R7310 TABLE"}};
constexpr const char *kDefaultDate = "2026/01/15";

// Fills a 38-byte record: name in bytes 0-7, type in 8-23, the default date in 24-33 and version
// 1.0 in 34-35; bytes 36-37 stay zero. Longer texts are cut to their field with no terminator, and
// shorter ones end in zeros because r starts zeroed. "ZYL-R7310 ENGINE" is exactly 16 characters
// and fills the type field completely.
FirmwareRecord defaultRecord(const DefaultRecord &d)
{
    FirmwareRecord r{};
    std::memcpy(r.data(), d.name, std::min<size_t>(8, std::strlen(d.name)));
    std::memcpy(r.data() + 8, d.type, std::min<size_t>(16, std::strlen(d.type)));
    std::memcpy(r.data() + 24, kDefaultDate, 10);
    r[34] = 1;  // major
    r[35] = 0;  // minor
    return r;
}

// Two lowercase digits per byte, high nibble first: 0x3A becomes "3a".
std::string toHex(const uint8_t *data, size_t size)
{
    static const char *digits = "0123456789abcdef";
    std::string s;
    s.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Requires exactly two digits per array element, so a field of the wrong length fails instead of
// being partly filled or padded. Bytes decoded before a bad digit are already written to out;
// parse() then drops the whole state.
template <size_t N>
bool fromHex(const std::string &text, std::array<uint8_t, N> &out)
{
    if (text.size() != 2 * N) return false;
    for (size_t i = 0; i < N; ++i) {
        int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Accepts decimal digits only, with no sign or spaces. The ten-digit limit keeps v inside uint64_t
// before the range check: "4294967296" passes the length check, reaches v = 2^32 and is rejected
// against a max of 0xFFFFFFFF.
bool toNumber(const std::string &text, uint32_t max, uint32_t &out)
{
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

constexpr const char *kHeader = "zyl-virtual-printer-state 1";

}  // namespace

// Exactly kSerialSize characters, each checked against explicit ASCII digit and letter ranges.
bool validSerial(const std::string &serial)
{
    if (serial.size() != kSerialSize) return false;
    for (char c : serial)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// Each channel takes 512 bytes: 256 little-endian 16-bit entries where entry i is i*257, so 0 maps
// to 0 and 255 to 65535. Three channels fill all 1536 bytes.
ToneCurve defaultToneCurve()
{
    ToneCurve curve{};
    for (size_t channel = 0; channel < 3; ++channel)
        for (size_t i = 0; i < 256; ++i) putLe16(&curve[channel * 512 + i * 2], static_cast<uint16_t>(i * 257));
    return curve;
}

// The unique string comes from the serial text: serial ZV000001 gives an 18-byte text, zero-padded
// to 23. mirrorSerial() must run after serial is set so that the EEPROM copy matches it.
PrinterState PrinterState::factory(const std::string &serial)
{
    PrinterState s;
    s.serial = serial;
    for (size_t i = 0; i < kFirmwareComponents; ++i) s.firmware[i] = defaultRecord(kDefaultRecords[i]);
    s.toneCurves[0] = s.toneCurves[1] = defaultToneCurve();
    s.setUniqueString("ZYL-R7310 " + serial);
    s.mirrorSerial();
    return s;
}

// Copies the serial into the 8 EEPROM bytes from kSerialEepromAddress, zero-filling positions past
// a shorter serial; other EEPROM bytes are left as they are.
void PrinterState::mirrorSerial()
{
    for (size_t i = 0; i < kSerialSize; ++i)
        eeprom[kSerialEepromAddress + i] = i < serial.size() ? static_cast<uint8_t>(serial[i]) : 0;
}

// Clears first so that text shorter than 23 bytes leaves zeros behind it; longer text is cut at 23
// bytes with no terminator.
void PrinterState::setUniqueString(const std::string &text)
{
    uniqueString.fill(0);
    std::memcpy(uniqueString.data(), text.data(), std::min(text.size(), uniqueString.size()));
}

std::string PrinterState::serialize() const
{
    std::ostringstream out;
    out << kHeader << '\n';
    out << "serial " << serial << '\n';
    out << "unique " << toHex(uniqueString.data(), uniqueString.size()) << '\n';
    out << "eeprom " << toHex(eeprom.data(), eeprom.size()) << '\n';
    for (size_t i = 0; i < kFirmwareComponents; ++i)
        out << "firmware" << (i + 1) << ' ' << toHex(firmware[i].data(), firmware[i].size()) << '\n';
    out << "model-number1 " << modelNumber1 << '\n';
    out << "model-number2 " << modelNumber2 << '\n';
    // modelText is written as exactly kModelTextSize bytes, truncated or zero-padded, so parse()
    // can demand a fixed hex length and strip the padding with strnlen.
    std::array<uint8_t, kModelTextSize> text{};
    std::memcpy(text.data(), modelText.data(), std::min(modelText.size(), text.size()));
    out << "model-text " << toHex(text.data(), text.size()) << '\n';
    out << "error-log " << toHex(errorLog.data(), errorLog.size()) << '\n';
    out << "tone-curve1 " << toHex(toneCurves[0].data(), toneCurves[0].size()) << '\n';
    out << "tone-curve2 " << toHex(toneCurves[1].data(), toneCurves[1].size()) << '\n';
    out << "custom-tone-curve " << (customToneCurve ? 1 : 0) << '\n';
    out << "operation-button " << int(operationButton) << '\n';
    out << "media " << media << '\n';
    out << "remaining-prints " << remainingPrints << '\n';
    out << "lifetime-prints " << lifetimePrints << '\n';
    out << "page-sequence " << pageSequence << '\n';
    return out.str();
}

// Each line is split at its first space into key and value; a line without a space has an empty
// value. A later line for the same key overwrites an earlier one. A recognised key whose value
// fails validation aborts the whole parse with the key and line number, and none of the partly
// built state is returned.
std::optional<PrinterState> PrinterState::parse(const std::string &text, const PrinterState &base, std::string *error)
{
    auto fail = [&](const std::string &why) -> std::optional<PrinterState> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return fail("not a virtual printer state file");
    PrinterState s = base;
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        bool ok = true;
        uint32_t n = 0;
        if (key == "serial") {
            ok = validSerial(value);
            if (ok) s.serial = value;
        } else if (key == "unique") {
            ok = fromHex(value, s.uniqueString);
        } else if (key == "eeprom") {
            ok = fromHex(value, s.eeprom);
        } else if (key.rfind("firmware", 0) == 0 && key.size() == 9 && key[8] >= '1' && key[8] <= '7') {
            ok = fromHex(value, s.firmware[static_cast<size_t>(key[8] - '1')]);
        } else if (key == "model-number1" || key == "model-number2") {
            ok = toNumber(value, 0xFFFF, n);
            if (ok) (key == "model-number1" ? s.modelNumber1 : s.modelNumber2) = static_cast<uint16_t>(n);
        } else if (key == "model-text") {
            std::array<uint8_t, kModelTextSize> t{};
            ok = fromHex(value, t);
            if (ok)
                s.modelText =
                    std::string(reinterpret_cast<const char *>(t.data()), strnlen((const char *)t.data(), t.size()));
        } else if (key == "error-log") {
            ok = fromHex(value, s.errorLog);
        } else if (key == "tone-curve1") {
            ok = fromHex(value, s.toneCurves[0]);
        } else if (key == "tone-curve2") {
            ok = fromHex(value, s.toneCurves[1]);
        } else if (key == "custom-tone-curve") {
            // Only 0 or 1 passes.
            ok = toNumber(value, 1, n);
            s.customToneCurve = n != 0;
        } else if (key == "operation-button") {
            ok = toNumber(value, 1, n);
            s.operationButton = static_cast<uint8_t>(n);
        } else if (key == "media") {
            // Taken verbatim, including any further spaces, with no validation.
            s.media = value;
        } else if (key == "remaining-prints") {
            ok = toNumber(value, 0xFFFFFFFFu, s.remainingPrints);
        } else if (key == "lifetime-prints") {
            ok = toNumber(value, 0xFFFFFFFFu, s.lifetimePrints);
        } else if (key == "page-sequence") {
            ok = toNumber(value, 0xFFFFFFFFu, s.pageSequence);
        }  // unknown keys come from a newer version: ignored
        if (!ok) return fail("bad value for '" + key + "' on line " + std::to_string(lineNo));
    }
    return s;
}

}  // namespace zylemu
