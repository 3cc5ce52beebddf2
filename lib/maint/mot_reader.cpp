#include "maint/mot_reader.h"
#include "transport/result.h"

#include <array>
#include <cstring>

namespace zyl {

namespace {

// Hex digit values; every other character is marked with kNotHex.
constexpr uint8_t kNotHex = 0x10;
constexpr std::array<uint8_t, 256> makeHexTable()
{
    std::array<uint8_t, 256> t{};
    t.fill(kNotHex);
    for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    return t;
}
constexpr std::array<uint8_t, 256> kHex = makeHexTable();

// The byte of two hex digits; a character that is no hex digit sets
// kNotHex in invalid, so the record is refused as a syntax error.
inline uint8_t hexByte(uint8_t high, uint8_t low, uint8_t &invalid)
{
    invalid |= kHex[high] | kHex[low];
    return static_cast<uint8_t>(((kHex[high] & 0x0F) << 4) | (kHex[low] & 0x0F));
}

// What a record type is: its handler kind, the address field length in
// characters and, for termination records, the exact count text.
enum class RecordKind : uint8_t { Refused, Header, Data, Skip, Termination };

struct RecordRule {
    RecordKind kind;
    uint8_t addressChars;
    char count[3];  // termination records only
};

constexpr RecordRule kRecordRules[10] = {
    /* S0 */ {RecordKind::Header, 4, ""},
    /* S1 */ {RecordKind::Data, 4, ""},
    /* S2 */ {RecordKind::Data, 6, ""},
    /* S3 */ {RecordKind::Data, 8, ""},
    /* S4 */ {RecordKind::Refused, 0, ""},
    /* S5 */ {RecordKind::Skip, 0, ""},
    /* S6 */ {RecordKind::Refused, 0, ""},
    /* S7 */ {RecordKind::Termination, 8, "05"},
    /* S8 */ {RecordKind::Termination, 6, "04"},
    /* S9 */ {RecordKind::Termination, 4, "03"},
};

}  // namespace

// One run's parse of the file: reads characters through a buffered reader
// and applies the record rules to the request.
class MotReader::Parser {
public:
    Parser(FileAccess &files, BufferedReader &reader, MotReadRequest &request)
        : m_files(files), m_reader(reader), m_request(request)
    {}

    uint16_t parse(uint32_t fileSize)
    {
        uint32_t consumed = 0;
        while (consumed < fileSize) {
            uint8_t c = 0;
            if (!next(c)) return kMotFileError;
            if (c != 'S') {
                ++consumed;
                continue;
            }
            uint8_t type = 0;
            if (!next(type)) return kMotFileError;
            if (type < '0' || type > '9') return kMotSyntaxError;
            uint32_t chars = 0;
            const uint16_t code = record(kRecordRules[type - '0'], chars);
            consumed += 2 + chars;
            if ((m_invalid & kNotHex) != 0) return kMotSyntaxError;
            if (code != kMotOk) return code;
        }
        return kMotOk;
    }

private:
    bool next(uint8_t &c) { return m_files.readerNext(m_reader, &c) == 1; }

    // Reads two characters as one byte.
    bool nextByte(uint8_t &value)
    {
        uint8_t high = 0;
        uint8_t low = 0;
        if (!next(high) || !next(low)) return false;
        value = hexByte(high, low, m_invalid);
        return true;
    }

    // Reads n bytes (2n characters), adding each to sum and, when out is not
    // null, storing it there. Decodes straight from the read buffer when the
    // whole field is in it.
    bool nextBytes(uint32_t n, uint32_t &sum, uint8_t *out)
    {
        if (m_reader.buffer != nullptr && m_reader.available >= 2 * n) {
            const uint8_t *p = m_reader.buffer + m_reader.position;
            uint32_t s = 0;
            if (out != nullptr) {
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t b = hexByte(p[2 * i], p[2 * i + 1], m_invalid);
                    out[i] = b;
                    s += b;
                }
            } else {
                for (uint32_t i = 0; i < n; ++i) s += hexByte(p[2 * i], p[2 * i + 1], m_invalid);
            }
            m_reader.position += 2 * n;
            m_reader.available -= 2 * n;
            sum += s;
            return true;
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b = 0;
            if (!nextByte(b)) return false;
            if (out != nullptr) out[i] = b;
            sum += b;
        }
        return true;
    }

    // Reads an address field of the given number of characters.
    bool nextAddress(uint32_t chars, uint32_t &address, uint32_t &sum)
    {
        address = 0;
        for (uint32_t i = 0; i < chars / 2; ++i) {
            uint8_t b = 0;
            if (!nextByte(b)) return false;
            address = (address << 8) | b;
            sum += b;
        }
        return true;
    }

    // Reads the checksum field and compares it with the one's complement of
    // the record's byte sum.
    uint16_t checksum(uint32_t sum)
    {
        uint8_t expected = 0;
        if (!nextByte(expected)) return kMotFileError;
        return expected == static_cast<uint8_t>(255u - (sum & 0xFFu)) ? kMotOk : kMotChecksumError;
    }

    // Runs one record after its type character; chars receives the number
    // of characters read after the type.
    uint16_t record(const RecordRule &rule, uint32_t &chars)
    {
        if (rule.kind == RecordKind::Refused) return kMotSyntaxError;

        uint8_t countHigh = 0;
        uint8_t countLow = 0;
        if (!next(countHigh) || !next(countLow)) return kMotFileError;
        const uint32_t count = hexByte(countHigh, countLow, m_invalid);
        chars = 2;
        if ((m_invalid & kNotHex) != 0) return kMotSyntaxError;

        if (rule.kind == RecordKind::Skip) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t ignored = 0;
                if (!next(ignored)) return kMotFileError;
            }
            chars += count;
            return kMotOk;
        }

        if (rule.kind == RecordKind::Termination) {
            if (countHigh != static_cast<uint8_t>(rule.count[0]) || countLow != static_cast<uint8_t>(rule.count[1]))
                return kMotSyntaxError;
            uint32_t sum = count;
            uint32_t address = 0;
            if (!nextAddress(rule.addressChars, address, sum)) return kMotFileError;
            chars += rule.addressChars + 2;
            return checksum(sum);
        }

        const uint32_t addressBytes = rule.addressChars / 2u;
        if (count < addressBytes + 1) return kMotSyntaxError;
        const uint32_t dataBytes = count - addressBytes - 1;
        uint32_t sum = count;
        uint32_t address = 0;
        if (!nextAddress(rule.addressChars, address, sum)) return kMotFileError;
        chars += rule.addressChars + 2 * dataBytes + 2;

        if (rule.kind == RecordKind::Header) {
            if (!nextBytes(dataBytes, sum, nullptr)) return kMotFileError;
            return checksum(sum);
        }
        return dataRecord(address, dataBytes, sum);
    }

    uint16_t dataRecord(uint32_t address, uint32_t n, uint32_t sum)
    {
        // The last byte's address, in 64 bits: a record must not run past the
        // end of the 32-bit address space.
        const uint64_t last = static_cast<uint64_t>(address) + n - 1;
        if (n != 0 && last > 0xFFFFFFFFull) return kMotAddressRange;

        uint8_t *out = nullptr;
        if (m_request.scanOnly == 0) {
            if (address < m_request.lowerBound || address > m_request.upperBound) {
                if (n != 0) return kMotAddressRange;
            } else if (n != 0 && last > m_request.upperBound) {
                // Starts inside the window but would write beyond the image.
                return kMotAddressRange;
            }
            if (n != 0) out = m_request.image + (address - m_request.lowerBound);
        }

        // A record without data bytes writes nothing and adds nothing to the
        // extent.
        if (n != 0) {
            if (address < m_request.lowestAddress) m_request.lowestAddress = address;
            if (static_cast<uint32_t>(last) > m_request.highestAddress)
                m_request.highestAddress = static_cast<uint32_t>(last);
        }

        if (!nextBytes(n, sum, out)) return kMotFileError;
        return checksum(sum);
    }

    FileAccess &m_files;
    BufferedReader &m_reader;
    MotReadRequest &m_request;
    uint8_t m_invalid = 0;  // kNotHex once a non-hex digit was decoded
};

int MotReader::runOn(MotReadRequest &request, const MemoryFile *memory, uint16_t *rResult)
{
    auto finish = [&](uint16_t code) {
        if (code != kMotOk) {
            disposeImage(request.image);
            request.image = nullptr;
            request.imageSize = 0;
            request.imageSum = 0;
        }
        setResult(rResult, code);
        return code == kMotOk ? 1 : 0;
    };

    request.lowestAddress = 0xFFFFFFFF;
    request.highestAddress = 0;
    request.imageSum = 0;
    request.image = nullptr;
    request.imageSize = 0;

    if (request.scanOnly == 0) {
        if (request.upperBound < request.lowerBound) return finish(kMotAddressRange);
        const uint64_t size = static_cast<uint64_t>(request.upperBound) - request.lowerBound + 1;
        if (size > kMaxImageSize) return finish(kMotMemoryFull);
        request.image = static_cast<uint8_t *>(m_files.allocate(static_cast<uint32_t>(size)));
        if (request.image == nullptr) return finish(kMotMemoryFull);
        std::memset(request.image, request.fillByte, static_cast<size_t>(size));
        request.imageSize = static_cast<uint32_t>(size);
    }

    if (memory != nullptr) {
        // The reader's buffer is the memory itself; there is no file behind
        // it to refill from, so its end is the end of the data.
        BufferedReader reader;
        reader.buffer = const_cast<uint8_t *>(memory->data);
        reader.available = memory->size;
        reader.size = memory->size;
        Parser parser(m_files, reader, request);
        const uint16_t code = parser.parse(memory->size);
        if (code == kMotOk && request.image != nullptr) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < request.imageSize; ++i) sum += request.image[i];
            request.imageSum = sum;
        }
        return finish(code);
    }

    FileHandle file = nullptr;
    if (m_files.openRead(request.fileName, &file) != 0) return finish(kMotFileError);

    BufferedReader reader;
    if (m_files.readerStart(reader, &file, request.bufferSize == 0 ? 1 : request.bufferSize) == 0) {
        m_files.close(&file);
        return finish(kMotMemoryFull);
    }

    uint16_t code = kMotOk;
    uint32_t fileSize = 0;
    if (m_files.size(file, &fileSize) != 0 || m_files.seek(file, 0) != 0) {
        code = kMotFileError;
    } else {
        Parser parser(m_files, reader, request);
        code = parser.parse(fileSize);
    }

    if (code == kMotOk && request.image != nullptr) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < request.imageSize; ++i) sum += request.image[i];
        request.imageSum = sum;
    }

    m_files.readerEnd(reader);
    m_files.close(&file);
    return finish(code);
}

int MotReader::run(MotReadRequest &request, uint16_t *rResult)
{
    return runOn(request, nullptr, rResult);
}

int MotReader::runOnMemory(MotReadRequest &request, const uint8_t *data, uint32_t size, uint16_t *rResult)
{
    const MemoryFile memory{data, size};
    return runOn(request, &memory, rResult);
}

uint8_t *MotReader::newImage(const char *fileName, uint32_t *rSize, uint32_t *rSum, uint32_t *rStartAddress,
                             uint32_t *rEndAddress, uint16_t *rResult)
{
    return newImageFrom(fileName, nullptr, rSize, rSum, rStartAddress, rEndAddress, rResult);
}

uint8_t *MotReader::newImageFromMemory(const uint8_t *data, uint32_t size, uint32_t *rSize, uint32_t *rSum,
                                       uint32_t *rStartAddress, uint32_t *rEndAddress, uint16_t *rResult)
{
    const MemoryFile memory{data, size};
    return newImageFrom(nullptr, &memory, rSize, rSum, rStartAddress, rEndAddress, rResult);
}

uint8_t *MotReader::newImageFrom(const char *fileName, const MemoryFile *memory, uint32_t *rSize, uint32_t *rSum,
                                 uint32_t *rStartAddress, uint32_t *rEndAddress, uint16_t *rResult)
{
    auto fail = [&](uint16_t code) -> uint8_t * {
        if (rSize != nullptr) *rSize = 0;
        if (rSum != nullptr) *rSum = 0;
        setResult(rResult, code);
        return nullptr;
    };

    MotReadRequest scan;
    scan.fileName = fileName;
    scan.scanOnly = 1;
    scan.fillByte = kFillByte;
    scan.bufferSize = kBufferSize;
    uint16_t code = kMotOk;
    if (runOn(scan, memory, &code) == 0) return fail(code);
    // A file without any data byte has no window to build.
    if (scan.lowestAddress > scan.highestAddress) return fail(kMotAddressRange);

    MotReadRequest build;
    build.fileName = fileName;
    build.lowerBound = scan.lowestAddress;
    build.upperBound = scan.highestAddress;
    build.scanOnly = 0;
    build.fillByte = kFillByte;
    build.bufferSize = kBufferSize;
    if (runOn(build, memory, &code) == 0) return fail(code);

    if (rStartAddress != nullptr) *rStartAddress = scan.lowestAddress;
    if (rEndAddress != nullptr) *rEndAddress = scan.highestAddress;
    if (rSum != nullptr) *rSum = build.imageSum;
    if (rSize != nullptr) *rSize = build.imageSize;
    setResult(rResult, kMotOk);
    return build.image;
}

void MotReader::disposeImage(uint8_t *image)
{
    if (image == nullptr) return;
    FileAccess files;
    files.release(image);
}

}  // namespace zyl
