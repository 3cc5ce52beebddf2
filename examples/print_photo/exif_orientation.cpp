/*
 * Reads the EXIF orientation of a JPEG and turns decoded pixels to match. orientationOfSegments
 * walks the marker segments from a ByteSource, either memory or a file, and skips every segment
 * but APP1. It hands each APP1 body to exifOrientation, which parses the TIFF header and IFD0
 * through TiffReader's bounds-checked reads. applyOrientation then maps each output pixel back to
 * its stored pixel.
 */
#include "exif_orientation.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace example {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

// Reads numbers of the TIFF structure in its byte order, refusing any read
// outside the bytes it was given.
class TiffReader {
public:
    TiffReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool readOrder()
    {
        // The TIFF header needs 8 bytes: the byte-order mark, the number 42 and the offset of
        // IFD0.
        if (m_size < 8) return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_little = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_little = false;
        else
            return false;
        uint16_t magic = 0;
        return u16(2, magic) && magic == 42;
    }
    bool u16(size_t at, uint16_t &value) const
    {
        // Written this way so that an offset near the top of size_t cannot wrap around in at + 2.
        if (at > m_size || m_size - at < 2) return false;
        value = m_little ? static_cast<uint16_t>(m_data[at] | m_data[at + 1] << 8)
                         : static_cast<uint16_t>(m_data[at] << 8 | m_data[at + 1]);
        return true;
    }
    bool u32(size_t at, uint32_t &value) const
    {
        uint16_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b)) return false;
        // Two halves are joined in the file's order: "II" bytes 08 00 00 00 give a = 8, b = 0, so
        // 8.
        value = m_little ? (uint32_t(b) << 16 | a) : (uint32_t(a) << 16 | b);
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    bool m_little = true;
};

// Where the marker segments come from: bytes in memory or a file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Exactly n bytes, or false.
    virtual bool read(uint8_t *to, size_t n) = 0;
    // Past n bytes; false when fewer are left.
    virtual bool skip(size_t n) = 0;
};

class MemorySource : public ByteSource {
public:
    // A null pointer counts as no bytes at all.
    MemorySource(const uint8_t *data, size_t size) : m_data(data), m_left(data != nullptr ? size : 0) {}
    bool read(uint8_t *to, size_t n) override
    {
        if (n > m_left) return false;
        if (n > 0) std::memcpy(to, m_data, n);
        return skip(n);
    }
    bool skip(size_t n) override
    {
        if (n > m_left) return false;
        m_data += n;
        m_left -= n;
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_left;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE *file) : m_file(file) {}
    // A zero-length read succeeds without touching the file.
    bool read(uint8_t *to, size_t n) override { return n == 0 || std::fread(to, 1, n, m_file) == n; }
    // A seek past the end succeeds; the next read then fails.
    bool skip(size_t n) override { return std::fseek(m_file, static_cast<long>(n), SEEK_CUR) == 0; }

private:
    std::FILE *m_file;
};

constexpr uint8_t kMarkerStart = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp1 = 0xE1;

// Markers without a length: TEM and the restart markers.
bool standsAlone(uint8_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Walks the segments from the start of the image to the start of scan.
int orientationOfSegments(ByteSource &in)
{
    uint8_t start[2];
    // Anything that does not begin with FF D8 is not a JPEG and gives 1.
    if (!in.read(start, 2) || start[0] != kMarkerStart || start[1] != kStartOfImage) return 1;
    std::vector<uint8_t> body;
    for (;;) {
        uint8_t marker = 0;
        // After each segment the next byte must be FF; any other byte ends the search.
        if (!in.read(&marker, 1) || marker != kMarkerStart) return 1;
        // Any number of fill bytes may stand before the marker's code.
        while (marker == kMarkerStart)
            if (!in.read(&marker, 1)) return 1;
        // Reaching image data or its end means no orientation was found.
        if (marker == kStartOfScan || marker == kEndOfImage) return 1;
        if (standsAlone(marker)) continue;
        if (marker == 0x00 || marker == kStartOfImage) return 1;  // no marker where one belongs
        uint8_t length[2];
        if (!in.read(length, 2)) return 1;
        // The length is big-endian: FF E1 00 10 means 16 bytes, 14 of them body.
        const size_t size = size_t(length[0]) << 8 | length[1];
        if (size < 2) return 1;  // the length counts its own two bytes
        if (marker != kApp1) {
            if (!in.skip(size - 2)) return 1;
            continue;
        }
        body.resize(size - 2);
        if (!in.read(body.data(), body.size())) return 1;
        const int orientation = exifOrientation(body.data(), body.size());
        // An APP1 that yields 1, such as one that is not "Exif", lets the search go on to the next
        // segment.
        if (orientation != 1) return orientation;
    }
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

}  // namespace

int jpegOrientation(const uint8_t *file, size_t size)
{
    MemorySource in(file, size);
    return orientationOfSegments(in);
}

int jpegFileOrientation(const std::string &path)
{
    // FileCloser closes the file on every return; a file that will not open gives 1.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return 1;
    FileSource in(file.get());
    return orientationOfSegments(in);
}

int exifOrientation(const uint8_t *segment, size_t size)
{
    static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // TIFF offsets count from the byte after these six, hence the shifted reader below.
    if (segment == nullptr || size < sizeof kExif) return 1;
    for (size_t i = 0; i < sizeof kExif; ++i)
        if (segment[i] != kExif[i]) return 1;
    TiffReader tiff(segment + sizeof kExif, size - sizeof kExif);
    uint32_t ifd = 0;
    uint16_t count = 0;
    // Offset 4 holds where IFD0 starts; the two bytes there count its entries.
    if (!tiff.readOrder() || !tiff.u32(4, ifd) || !tiff.u16(ifd, count)) return 1;
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry is 12 bytes after the 2-byte count: tag, type, count, then a value field
        // whose first two bytes hold a SHORT. With ifd 8, entry 1 sits at 22; size_t arithmetic
        // keeps large offsets from wrapping.
        const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        uint16_t tag = 0, type = 0, value = 0;
        uint32_t n = 0;
        if (!tiff.u16(entry, tag) || !tiff.u16(entry + 2, type) || !tiff.u32(entry + 4, n) ||
            !tiff.u16(entry + 8, value))
            return 1;
        // The first orientation tag decides: a wrong type, a count other than 1 or a value outside
        // 1 to 8 gives 1 without looking further.
        if (tag == kOrientationTag) return type == kTypeShort && n == 1 && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

Image applyOrientation(const Image &stored, int orientation)
{
    if (orientation < 2 || orientation > 8) return stored;
    const uint32_t w = stored.width, h = stored.height;
    // Orientations 5 to 8 swap the axes, so width and height trade places; the byte count stays w
    // times h times 3.
    const bool quarter = orientation >= 5;
    Image out;
    out.width = quarter ? h : w;
    out.height = quarter ? w : h;
    out.rgb.resize(stored.rgb.size());
    for (uint32_t dy = 0; dy < out.height; ++dy)
        for (uint32_t dx = 0; dx < out.width; ++dx) {
            // The stored pixel shown at (dx, dy).
            uint32_t sx = dx, sy = dy;
            switch (orientation) {
            case 2:
                sx = w - 1 - dx;
                break;
            case 3:
                sx = w - 1 - dx;
                sy = h - 1 - dy;
                break;
            case 4:
                sy = h - 1 - dy;
                break;
            case 5:
                sx = dy;
                sy = dx;
                break;
            // For w 4, h 3, output (0, 0) takes stored (0, 2), the bottom-left pixel: a quarter
            // turn clockwise.
            case 6:
                sx = dy;
                sy = h - 1 - dx;
                break;
            case 7:
                sx = w - 1 - dy;
                sy = h - 1 - dx;
                break;
            case 8:
                sx = w - 1 - dy;
                sy = dx;
                break;
            }
            // The index is computed in size_t so that large images cannot overflow 32 bits.
            const uint8_t *src = &stored.rgb[(size_t(sy) * w + sx) * 3];
            uint8_t *dst = &out.rgb[(size_t(dy) * out.width + dx) * 3];
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    return out;
}

}  // namespace example
