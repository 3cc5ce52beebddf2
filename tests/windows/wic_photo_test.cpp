// print_photo's photo reading on Windows (WIC): PNG files of every colour
// type and depth give the pixels the Linux reader gives, JPEG files are
// turned upright by the orientation of their APP1 segment, and files that
// are no photo are refused with a reason. The test makes its files itself:
// PNG with a small writer of its own (stored deflate blocks), JPEG with
// WIC's encoder and an APP1 segment put in after the start of image.

#include <gtest/gtest.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "photo_file.h"
#include "photo_samples.h"
#include "png_cases.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test gets a directory of its own under the system temp directory, made in SetUp and removed
// with all its contents in TearDown.
class WicPhotoFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and the test's name go into the directory name, so two runs or two tests
        // never write into the same directory.
        m_dir = fs::temp_directory_path() /
                ("wic-photo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Tests reuse one name per case, such as "p.png", so each case overwrites the file the
    // previous case wrote.
    std::string path(const std::string &name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

// Returns false if the open, the write or the close fails. The close is checked because buffered
// bytes are only flushed there. An empty vector skips fwrite and still creates an empty file.
bool writeFile(const std::string &path, const Bytes &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Reads one byte at a time up to EOF. A file that cannot be opened gives an empty vector, which
// the caller's size assertion catches.
Bytes readFile(const std::string &path)
{
    Bytes bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// ---- PNG written by hand ------------------------------------------------------

uint32_t crc32(const uint8_t *data, size_t size, uint32_t crc = 0)
{
    // The register is inverted before and after the loop, so the default start value of 0 gives
    // the standard CRC-32 that PNG chunks carry.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Big-endian, as PNG stores lengths and CRCs: 2 becomes 00 00 00 02.
void putU32(Bytes &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts only the data, while the CRC covers the four type bytes and the data together.
// That is why the type is first copied in front of the data. `type` must point at four characters.
void chunk(Bytes &png, const char *type, const Bytes &data)
{
    putU32(png, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putU32(png, crc32(typed.data(), typed.size()));
}

// A zlib stream of one stored (uncompressed) deflate block.
Bytes storedZlib(const Bytes &raw)
{
    // The third byte, 0x01, sets the final-block bit with block type 0 (stored), so the raw bytes
    // follow uncompressed.
    Bytes z = {0x78, 0x01, 0x01};
    // The stored block's LEN, little-endian, is followed by its ones' complement NLEN. A 7-byte
    // raw row gives 07 00 F8 FF.
    const uint16_t n = static_cast<uint16_t>(raw.size());
    z.insert(z.end(), {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n & 0xFF),
                       static_cast<uint8_t>((~n >> 8) & 0xFF)});
    z.insert(z.end(), raw.begin(), raw.end());
    // This is the Adler-32 of the uncompressed bytes, appended big-endian with b in the high half.
    // For raw {0}, a = 1 and b = 1, giving 00 01 00 01.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putU32(z, b << 16 | a);
    return z;
}

// The 2 x 1 PNG of a case: its one row behind filter type 0.
Bytes pngFile(const phototest::PngCase &c)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putU32(header, 2);
    putU32(header, 1);
    // After bit depth and colour type come compression, filter and interlace method, all 0.
    header.insert(header.end(), {static_cast<uint8_t>(c.depth), static_cast<uint8_t>(c.colorType), 0, 0, 0});
    chunk(png, "IHDR", header);
    // PLTE is written only for cases that carry a palette, with every entry's bytes concatenated.
    // It goes before tRNS and IDAT, as PNG orders them.
    if (!c.palette.empty()) {
        Bytes palette;
        for (const auto &p : c.palette) palette.insert(palette.end(), p.begin(), p.end());
        chunk(png, "PLTE", palette);
    }
    if (!c.alphas.empty()) chunk(png, "tRNS", c.alphas);
    // The leading 0 is the filter-type byte of the single scanline.
    Bytes raw = {0};
    raw.insert(raw.end(), c.row.begin(), c.row.end());
    chunk(png, "IDAT", storedZlib(raw));
    chunk(png, "IEND", {});
    return png;
}

// Every case is written to the same file and must decode to a 2 x 1 image whose RGB bytes equal
// the case's expected pixels.
TEST_F(WicPhotoFiles, EveryKindOfPngBecomesRgbOverWhiteAsOnLinux)
{
    for (const phototest::PngCase &c : phototest::pngCases()) {
        const std::string file = path("p.png");
        ASSERT_TRUE(writeFile(file, pngFile(c))) << c.name;
        example::Image image;
        example::PhotoInfo info;
        std::string error;
        ASSERT_TRUE(example::readPhoto(file, image, info, error)) << c.name << ": " << error;
        EXPECT_STREQ(info.kind, "PNG");
        EXPECT_EQ(image.width, 2u) << c.name;
        EXPECT_EQ(image.height, 1u) << c.name;
        EXPECT_EQ(image.rgb, c.rgb) << c.name;
    }
}

// ---- JPEG through WIC's encoder -------------------------------------------

template <class T>
struct Released {
    // Released calls Release once, when it goes out of scope. In writeJpegWithWic the objects are
    // destroyed in reverse order of declaration, so each is released before the object that made
    // it.
    T *p = nullptr;
    ~Released()
    {
        if (p != nullptr) p->Release();
    }
};

// Writes the image as a JPEG file with WIC (which takes BGR).
bool writeJpegWithWic(const std::string &path, const example::Image &image)
{
    // Red and blue are swapped per pixel. The `i + 2 < size` bound leaves out any trailing partial
    // triple.
    Bytes bgr(image.rgb.size());
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
        bgr[i] = image.rgb[i + 2];
        bgr[i + 1] = image.rgb[i + 1];
        bgr[i + 2] = image.rgb[i];
    }
    // Each char of the path is widened to one wchar_t.
    const std::wstring wide(path.begin(), path.end());
    Released<IWICImagingFactory> factory;
    Released<IWICStream> stream;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    // SetPixelFormat may replace this with the closest format the encoder supports. The check
    // after it fails the write if that happened, because bgr is laid out as 24bpp BGR.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // Rows are packed with no padding: a width of 48 gives 144 bytes per row.
    const UINT stride = image.width * 3;
    // Each step runs only while every earlier one succeeded, so r ends up holding the first
    // failure.
    HRESULT r = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void **>(&factory.p));
    if (SUCCEEDED(r)) r = factory.p->CreateStream(&stream.p);
    if (SUCCEEDED(r)) r = stream.p->InitializeFromFilename(wide.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(r)) r = factory.p->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder.p);
    if (SUCCEEDED(r)) r = encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (SUCCEEDED(r)) r = encoder.p->CreateNewFrame(&frame.p, &options.p);
    if (SUCCEEDED(r)) r = frame.p->Initialize(options.p);
    if (SUCCEEDED(r)) r = frame.p->SetSize(image.width, image.height);
    if (SUCCEEDED(r)) r = frame.p->SetPixelFormat(&format);
    if (SUCCEEDED(r) && format != GUID_WICPixelFormat24bppBGR) r = E_FAIL;
    if (SUCCEEDED(r)) r = frame.p->WritePixels(image.height, stride, static_cast<UINT>(bgr.size()), bgr.data());
    // The frame is committed before the encoder, which finishes the file.
    if (SUCCEEDED(r)) r = frame.p->Commit();
    if (SUCCEEDED(r)) r = encoder.p->Commit();
    return SUCCEEDED(r);
}

// The file with an APP1 segment of the given body right after its start of
// image.
Bytes withApp1(const Bytes &jpeg, const Bytes &body)
{
    // The segment length counts its own two bytes and the body but not the marker: a 100-byte body
    // gives 102, written as 00 66.
    const size_t length = body.size() + 2;
    // The first two bytes are the start-of-image marker; the caller has asserted that the file is
    // longer than that.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Initializes COM on the test's thread for as long as the object lives, which CoCreateInstance in
// writeJpegWithWic needs.
class ComThread {
public:
    ComThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComThread() { CoUninitialize(); }
};

TEST_F(WicPhotoFiles, JpegIsTurnedUprightByTheOrientationOfItsApp1Segment)
{
    using phototest::mirror;
    using phototest::turnClockwise;
    const ComThread com;
    const std::string plain = path("plain.jpg");
    ASSERT_TRUE(writeJpegWithWic(plain, phototest::quadrants(48, 32)));
    const Bytes jpeg = readFile(plain);
    ASSERT_GT(jpeg.size(), 2u);

    // The pixels as stored: the file without orientation, read by the same
    // decoder.
    example::Image stored;
    example::PhotoInfo info;
    std::string error;
    // The expected images come from the decoded pixels of the file without orientation, so JPEG's
    // lossy coding cannot make the comparison fail.
    ASSERT_TRUE(example::readPhoto(plain, stored, info, error)) << error;
    ASSERT_STREQ(info.kind, "JPEG");
    ASSERT_EQ(info.orientation, 1);
    ASSERT_EQ(stored.width, 48u);
    const example::Image cw = turnClockwise(stored);
    // Indexed by orientation value, with index 0 unused. Entry 3 is two clockwise turns and entry
    // 8 is three.
    const example::Image expected[9] = {{},
                                        stored,
                                        mirror(stored, true),
                                        turnClockwise(cw),
                                        mirror(stored, false),
                                        mirror(cw, true),
                                        cw,
                                        mirror(cw, false),
                                        turnClockwise(turnClockwise(cw))};
    // Eight orientations in both byte orders give 16 files, each written over the same name.
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (bool little : {true, false}) {
            const std::string file = path("o.jpg");
            ASSERT_TRUE(writeFile(file, withApp1(jpeg, phototest::exifSegment(orientation, little, 3))));
            example::Image image;
            ASSERT_TRUE(example::readPhoto(file, image, info, error)) << error;
            EXPECT_EQ(info.orientation, orientation);
            // Width is checked separately, so a missing turn shows up apart from a pixel mismatch.
            EXPECT_EQ(image.width, expected[orientation].width) << orientation;
            // Comparing with == inside EXPECT_TRUE makes a failure print only the orientation and
            // byte order, not the pixel vectors.
            EXPECT_TRUE(image.rgb == expected[orientation].rgb)
                << "orientation " << orientation << " little " << little;
        }
}

TEST_F(WicPhotoFiles, FilesThatAreNoPhotoAreRefusedWithAReason)
{
    const std::string png = "\x89PNG\r\n\x1A\n";
    struct Case {
        const char *name;
        std::string content;
        const char *reason;
    };
    const Case cases[] = {
        {"text", "hello, not a photo", "is neither a PNG nor a JPEG file"},
        {"empty", "", "is neither a PNG nor a JPEG file"},
        {"png signature only", png, "is damaged"},
        {"png with a damaged header", png + std::string("\0\0\0\x0DIHDR\xFF\xFF", 10), "is damaged"},
        {"jpeg start only", std::string("\xFF\xD8\xFF\xE0", 4), "is damaged"},
    };
    for (const Case &c : cases) {
        const std::string file = path("bad");
        ASSERT_TRUE(writeFile(file, Bytes(c.content.begin(), c.content.end()))) << c.name;
        example::Image image;
        example::PhotoInfo info;
        std::string error;
        EXPECT_FALSE(example::readPhoto(file, image, info, error)) << c.name;
        // The reason only has to appear somewhere in the error text, not be all of it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    example::Image image;
    example::PhotoInfo info;
    // This file is never created, so reading it has to fail at the open.
    EXPECT_FALSE(example::readPhoto(path("absent.jpg"), image, info, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
