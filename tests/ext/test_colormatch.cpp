// The colour library through its entry points, on ICC profiles written by
// LittleCMS: headers, transforms equal to LittleCMS alone, post-correction
// tables, in-place conversion and refusal of bad calls.
#include "bounded_call.h"
#include "colormatch_fixture.h"
#include "damaged_profiles.h"

#include <cstring>
#include <fstream>

namespace zyl::test {
namespace {

// memcpy reads the four bytes in host order and avoids an unaligned load. The expected values are
// plain integers, so they only match if the library has already converted the header from the
// file's big-endian order.
uint32_t hostU32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST_F(ColorMatchTest, HeaderFieldsArriveInHostByteOrder)
{
    struct Case {
        std::string IccProfiles::*path;
        uint32_t space;
        uint32_t cls;
    };
    // Each case gives the colour space expected at header offset 16 and the profile class at
    // offset 12.
    const Case cases[] = {
        {&IccProfiles::srgb, 0x52474220 /* 'RGB ' */, 0x6D6E7472 /* 'mntr' */},
        {&IccProfiles::wideRgb, 0x52474220, 0x6D6E7472},
        {&IccProfiles::cmyk, 0x434D594B /* 'CMYK' */, 0x70727472 /* 'prtr' */},
        {&IccProfiles::gray, 0x47524159 /* 'GRAY' */, 0x6D6E7472},
    };
    for (const Case &c : cases) {
        const std::string &path = m_icc.*c.path;
        SCOPED_TRACE(path);
        uint32_t ref = open(path);
        uint8_t header[QORCM_HEADER_SIZE];
        // The 0xEE fill means a field the call leaves unwritten cannot match by chance.
        std::memset(header, 0xEE, sizeof header);
        ASSERT_EQ(QorCMGetProfileHeader(&ref, header), QORCM_OK);
        EXPECT_EQ(hostU32(header + 16), c.space);
        EXPECT_EQ(hostU32(header + 12), c.cls);
        // Offset 0 holds the profile size, which must equal the file's byte count.
        EXPECT_EQ(hostU32(header + 0), std::filesystem::file_size(path));
        EXPECT_EQ(hostU32(header + 36), 0x61637370u);  // 'acsp'
        // The creation year is a 16-bit field at offset 24 and must also arrive in host order. The
        // test checks a range, not an exact year; byte-swapped, 2000 would read as 0xD007 and
        // fail.
        uint16_t year;
        std::memcpy(&year, header + 24, 2);
        EXPECT_GE(year, 2000);
        EXPECT_LT(year, 2200);
        // Closing succeeds and resets the caller's reference to 0.
        EXPECT_EQ(QorCMCloseProfile(&ref), QORCM_OK);
        EXPECT_EQ(ref, 0u);
    }
}

// Every intent, RGB and CMYK on either side: the world gives exactly the
// pixels LittleCMS gives for the same profiles, with lines padded.
TEST_F(ColorMatchTest, TransformEqualsLittleCmsAlone)
{
    struct Pair {
        std::string IccProfiles::*in;
        std::string IccProfiles::*out;
        uint32_t inComp, outComp;
    };
    const Pair pairs[] = {
        {&IccProfiles::srgb, &IccProfiles::wideRgb, 3, 3},
        {&IccProfiles::wideRgb, &IccProfiles::srgb, 3, 3},
        {&IccProfiles::srgb, &IccProfiles::cmyk, 3, 4},
        {&IccProfiles::cmyk, &IccProfiles::srgb, 4, 3},
    };
    // Identity tables leave the transform's output unchanged, so the world can be compared byte
    // for byte with LittleCMS alone.
    const TableBlock identity = TableBlock::identity();
    const uint32_t width = 97, height = 13;
    for (const Pair &p : pairs) {
        for (int32_t intent = 0; intent <= 3; ++intent) {
            SCOPED_TRACE(m_icc.*p.in + " -> " + m_icc.*p.out + " intent " + std::to_string(intent));
            // Padding makes the stride differ from width times components, for example 97 * 3 + 5
            // = 296 bytes for an RGB input line.
            const uint32_t bplIn = width * p.inComp + 5, bplOut = width * p.outComp + 3;
            // The seed depends on the intent, so each intent gets different but repeatable input.
            std::vector<uint8_t> src = randomBytes(size_t{bplIn} * height, 7 + intent);
            // Both outputs start as 0xA5. lcmsConvert writes only pixel bytes, so the padding in
            // `expected` stays 0xA5, and `actual` must keep it too.
            std::vector<uint8_t> expected(size_t{bplOut} * height, 0xA5), actual = expected;
            lcmsConvert(m_icc.*p.in, m_icc.*p.out, intent, p.inComp, p.outComp, src.data(), expected.data(), width,
                        height, bplIn, bplOut);

            // The world is built from the two files with the same intent; the helper closes both
            // profiles before the conversion runs.
            intptr_t w = world(m_icc.*p.in, m_icc.*p.out, intent, identity.bytes);
            ASSERT_NE(w, 0);
            EXPECT_EQ(QorCMGetNumsOfInPixComp(w), static_cast<int32_t>(p.inComp));
            EXPECT_EQ(QorCMGetNumsOfOutPixComp(w), static_cast<int32_t>(p.outComp));
            // The fields are width, height, components, bytes per line and pixels, in that order.
            QorCMPixelMap s{width, height, p.inComp, bplIn, src.data()};
            QorCMPixelMap d{width, height, p.outComp, bplOut, actual.data()};
            ASSERT_EQ(QorCMMatchPixelMap(w, &s, &d), QORCM_OK);
            EXPECT_EQ(actual, expected) << "padding bytes between lines must stay untouched too";
            EXPECT_EQ(QorCMDisposeColorWorld(w), QORCM_OK);
        }
    }
}

TEST_F(ColorMatchTest, RgbToWiderRgbChangesPixels)
{
    // Created with no table block, and used with source and destination on the same buffer.
    intptr_t w = world(m_icc.srgb, m_icc.wideRgb, 1, nullptr);
    ASSERT_NE(w, 0);
    // A green and a red pixel; converting them to the wider RGB space must change at least one
    // byte, so the world is not a plain copy.
    uint8_t px[6] = {0, 200, 0, 200, 30, 30};
    const std::vector<uint8_t> before(px, px + 6);
    QorCMPixelMap m{2, 1, 3, 6, px};
    ASSERT_EQ(QorCMMatchPixelMap(w, &m, &m), QORCM_OK);
    EXPECT_NE(std::vector<uint8_t>(px, px + 6), before);
    QorCMDisposeColorWorld(w);
}

// Tables 1-3 of the block correct output components 0-2 after the transform;
// tables 0 and 4 play no part; a fourth (black) component is left alone.
TEST_F(ColorMatchTest, PostTablesApplyAfterTransform)
{
    // Starts from identity, then the loop overwrites all five tables with different functions.
    TableBlock tables = TableBlock::identity();
    for (int i = 0; i < 256; ++i) {
        tables.bytes[0 * 256 + i] = 0;                              // would zero everything if used
        tables.bytes[1 * 256 + i] = static_cast<uint8_t>(255 - i);  // component 0 inverted
        tables.bytes[2 * 256 + i] = static_cast<uint8_t>(i / 2);    // component 1 halved
        // The cast wraps the product modulo 256; for example 40 * 7 = 280 becomes 24.
        tables.bytes[3 * 256 + i] = static_cast<uint8_t>(i * 7);    // component 2 scrambled
        tables.bytes[4 * 256 + i] = 0;
    }
    struct Case {
        std::string IccProfiles::*in;
        std::string IccProfiles::*out;
        uint32_t inComp, outComp;
    };
    const Case cases[] = {
        {&IccProfiles::srgb, &IccProfiles::srgb, 3, 3},  // identity profiles: only the tables act
        {&IccProfiles::srgb, &IccProfiles::wideRgb, 3, 3},
        {&IccProfiles::srgb, &IccProfiles::cmyk, 3, 4},
    };
    const uint32_t width = 64, height = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(m_icc.*c.in + " -> " + m_icc.*c.out);
        // Lines are packed here, with no padding.
        std::vector<uint8_t> src = randomBytes(size_t{width} * height * c.inComp, 11);
        std::vector<uint8_t> converted(size_t{width} * height * c.outComp);
        // The reference is LittleCMS at intent 0, followed by the post tables applied by hand to
        // components 0–2 only. For CMYK output, component 3 keeps the value LittleCMS gave.
        lcmsConvert(m_icc.*c.in, m_icc.*c.out, 0, c.inComp, c.outComp, src.data(), converted.data(), width, height,
                    width * c.inComp, width * c.outComp);
        std::vector<uint8_t> expected = converted;
        // For example, a converted component-1 value of 201 becomes table 2's entry 100.
        for (size_t px = 0; px < size_t{width} * height; ++px)
            for (int comp = 0; comp < 3; ++comp)
                expected[px * c.outComp + comp] = tables.post(comp, converted[px * c.outComp + comp]);

        // Intent 0 matches the reference conversion above.
        intptr_t w = world(m_icc.*c.in, m_icc.*c.out, 0, tables.bytes);
        ASSERT_NE(w, 0);
        std::vector<uint8_t> actual(expected.size());
        QorCMPixelMap s{width, height, c.inComp, width * c.inComp, src.data()};
        QorCMPixelMap d{width, height, c.outComp, width * c.outComp, actual.data()};
        ASSERT_EQ(QorCMMatchPixelMap(w, &s, &d), QORCM_OK);
        EXPECT_EQ(actual, expected);
        QorCMDisposeColorWorld(w);
    }
}

// Source and destination on the same memory give what separate buffers give,
// also when the output pixel is wider than the input one.
TEST_F(ColorMatchTest, ConvertsInPlace)
{
    struct Case {
        std::string IccProfiles::*in;
        std::string IccProfiles::*out;
        uint32_t inComp, outComp;
        uint32_t pad;
    };
    const Case cases[] = {
        {&IccProfiles::srgb, &IccProfiles::wideRgb, 3, 3, 0},
        {&IccProfiles::srgb, &IccProfiles::wideRgb, 3, 3, 9},
        {&IccProfiles::srgb, &IccProfiles::cmyk, 3, 4, 0},
        {&IccProfiles::cmyk, &IccProfiles::srgb, 4, 3, 2},
    };
    // Only table 2 is changed, so component 1 is inverted and the post-correction stage runs in
    // place as well.
    TableBlock tables = TableBlock::identity();
    for (int i = 0; i < 256; ++i) tables.bytes[2 * 256 + i] = static_cast<uint8_t>(255 - i);
    const uint32_t width = 301, height = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(m_icc.*c.in + " -> " + m_icc.*c.out + " pad " + std::to_string(c.pad));
        const uint32_t maxComp = std::max(c.inComp, c.outComp);
        // With the same pad on both sides, the line starts differ whenever the component counts
        // differ; for example 3 → 4 gives 903 + pad against 1204 + pad.
        const uint32_t bplIn = width * c.inComp + c.pad, bplOut = width * c.outComp + c.pad;
        // The buffer must hold the larger of the two layouts, plus one extra pixel. For sRGB →
        // CMYK with no pad that is 1204 * 7 + 4 = 8432 bytes.
        std::vector<uint8_t> src = randomBytes(size_t{std::max(bplIn, bplOut)} * height + maxComp, 3);
        intptr_t w = world(m_icc.*c.in, m_icc.*c.out, 2, tables.bytes);
        ASSERT_NE(w, 0);

        // The conversion into a separate buffer is the reference for the in-place run.
        std::vector<uint8_t> separate(src.size(), 0);
        QorCMPixelMap s{width, height, c.inComp, bplIn, src.data()};
        QorCMPixelMap d{width, height, c.outComp, bplOut, separate.data()};
        ASSERT_EQ(QorCMMatchPixelMap(w, &s, &d), QORCM_OK);

        // Source and destination share memory. When the output is wider, writing line y overwrites
        // input bytes of later lines, yet the result must still equal the separate run.
        std::vector<uint8_t> same = src;
        QorCMPixelMap ms{width, height, c.inComp, bplIn, same.data()};
        QorCMPixelMap md{width, height, c.outComp, bplOut, same.data()};
        ASSERT_EQ(QorCMMatchPixelMap(w, &ms, &md), QORCM_OK);
        // Only pixel bytes are compared: padding in `same` still holds source bytes, while padding
        // in `separate` is zero.
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *a = separate.data() + size_t{y} * bplOut;
            const uint8_t *b = same.data() + size_t{y} * bplOut;
            ASSERT_EQ(std::vector<uint8_t>(a, a + width * c.outComp), std::vector<uint8_t>(b, b + width * c.outComp))
                << "line " << y;
        }
        QorCMDisposeColorWorld(w);
    }
}

TEST_F(ColorMatchTest, WorldOutlivesItsProfilesAndReferencesAreNotReused)
{
    // Opened directly instead of through world(), so the test can close the profiles itself while
    // the world lives on.
    uint32_t a = open(m_icc.srgb), b = open(m_icc.wideRgb);
    const uint32_t oldA = a;
    intptr_t w = QorCMCreateColorWorld(0, &a, nullptr, &b, nullptr);
    ASSERT_NE(w, 0);
    EXPECT_EQ(QorCMCloseProfile(&a), QORCM_OK);
    EXPECT_EQ(QorCMCloseProfile(&b), QORCM_OK);

    // A new profile may take the freed slot; the old reference must not reach it.
    uint32_t c = open(m_icc.cmyk);
    // Closing reset `a` to 0, so the old value is kept in a copy to test it as a stale reference.
    uint32_t stale = oldA;
    uint8_t header[QORCM_HEADER_SIZE];
    // A stale reference is refused even if `c` was given the freed slot, while `c` itself still
    // works.
    EXPECT_EQ(QorCMGetProfileHeader(&stale, header), QORCM_ERR_REFERENCE);
    EXPECT_EQ(QorCMCloseProfile(&stale), QORCM_ERR_REFERENCE);
    EXPECT_EQ(QorCMGetProfileHeader(&c, header), QORCM_OK);

    // With both of its profiles closed, the world still converts exactly as LittleCMS does on the
    // same files.
    uint8_t px[3] = {10, 200, 30};
    uint8_t ref[3];
    lcmsConvert(m_icc.srgb, m_icc.wideRgb, 0, 3, 3, px, ref, 1, 1, 3, 3);
    QorCMPixelMap m{1, 1, 3, 3, px};
    ASSERT_EQ(QorCMMatchPixelMap(w, &m, &m), QORCM_OK);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 3), std::vector<uint8_t>(ref, ref + 3));
    QorCMCloseProfile(&c);
    QorCMDisposeColorWorld(w);
}

// Bad calls are refused with an error and touch nothing.
TEST_F(ColorMatchTest, BadProfilesAreRefused)
{
    const std::string garbage = m_dir + "/garbage.icc", empty = m_dir + "/empty.icc", truncated = m_dir + "/cut.icc";
    std::ofstream(garbage) << std::string(4096, 'x');
    std::ofstream(empty).close();
    {
        std::ifstream whole(m_icc.srgb, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        // Keeps only the first 200 bytes of a valid profile: the header survives but the rest is
        // cut.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 200);
    }
    const DamagedProfiles damaged = writeDamagedProfiles(m_icc.srgb, m_dir);
    // A FIFO opened for reading blocks until a writer appears, so each open runs under
    // returnsWithin with a five-second limit, and fifo.unblock is passed to it as well.
    zyltest::Fifo fifo(m_dir + "/fifo.icc");
    ASSERT_TRUE(fifo.made());
    struct Case {
        const char *what;
        std::string path;
        int32_t expected;
    };
    const Case cases[] = {
        {"missing file", m_dir + "/missing.icc", QORCM_ERR_PROFILE},
        {"not a profile", garbage, QORCM_ERR_PROFILE},
        {"empty file", empty, QORCM_ERR_PROFILE},
        {"truncated profile", truncated, QORCM_ERR_PROFILE},
        {"directory", m_dir, QORCM_ERR_PROFILE},
        {"profile cut at half", damaged.cutAtHalf, QORCM_ERR_PROFILE},
        {"tag offset out of range", damaged.tagOutOfRange, QORCM_ERR_PROFILE},
        {"FIFO", fifo.path(), QORCM_ERR_PROFILE},
        {"character device", "/dev/zero", QORCM_ERR_PROFILE},
    };
    for (const Case &c : cases) {
        // The reference starts nonzero, so the test can see that every failed open resets it to 0.
        uint32_t ref = 12345;
        int32_t result = QORCM_OK;
        EXPECT_TRUE(zyltest::returnsWithin(
            std::chrono::seconds(5), [&] { result = QorCMOpenProfile(c.path.c_str(), &ref); }, [&] { fifo.unblock(); }))
            << c.what << " blocked the open";
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(ref, 0u) << c.what;
    }
    uint32_t ref = 1;
    // A null path or a null result pointer is a parameter error, kept apart from profile errors.
    EXPECT_EQ(QorCMOpenProfile(nullptr, &ref), QORCM_ERR_PARAM);
    EXPECT_EQ(QorCMOpenProfile(m_icc.srgb.c_str(), nullptr), QORCM_ERR_PARAM);

    uint8_t header[QORCM_HEADER_SIZE];
    // `never` is a value the library never handed out, and `zero` is what a closed or failed
    // reference holds; both are refused as references.
    uint32_t never = 0x00010001, zero = 0;
    EXPECT_EQ(QorCMGetProfileHeader(nullptr, header), QORCM_ERR_PARAM);
    EXPECT_EQ(QorCMGetProfileHeader(&never, header), QORCM_ERR_REFERENCE);
    EXPECT_EQ(QorCMGetProfileHeader(&zero, header), QORCM_ERR_REFERENCE);
    uint32_t good = open(m_icc.srgb);
    EXPECT_EQ(QorCMGetProfileHeader(&good, nullptr), QORCM_ERR_PARAM);
    EXPECT_EQ(QorCMCloseProfile(nullptr), QORCM_ERR_PARAM);
    // `copy` keeps the value that closing resets in `good`; closing it a second time is refused.
    uint32_t copy = good;
    EXPECT_EQ(QorCMCloseProfile(&good), QORCM_OK);
    EXPECT_EQ(QorCMCloseProfile(&copy), QORCM_ERR_REFERENCE) << "closing twice";
}

TEST_F(ColorMatchTest, BadWorldRequestsAreRefused)
{
    uint32_t rgb = open(m_icc.srgb), cmyk = open(m_icc.cmyk), gray = open(m_icc.gray);
    uint32_t closed = open(m_icc.wideRgb), unknown = 0x7FFF0FFF;
    // Closing resets `closed` to 0, so its old value is restored to pass a reference to a profile
    // that has been closed.
    const uint32_t closedRef = closed;
    QorCMCloseProfile(&closed);
    closed = closedRef;
    struct Case {
        const char *what;
        int32_t intent;
        uint32_t *in;
        uint32_t *out;
    };
    const Case cases[] = {
        {"intent -1", -1, &rgb, &cmyk},    {"intent 4", 4, &rgb, &cmyk},       {"null input", 0, nullptr, &cmyk},
        {"null output", 0, &rgb, nullptr}, {"closed input", 0, &closed, &rgb}, {"unknown output", 0, &rgb, &unknown},
        {"grey input", 0, &gray, &rgb},    {"grey output", 0, &rgb, &gray},
    };
    // Each bad request yields world 0. The intents tried are -1 and 4, just outside the accepted
    // range 0–3 shown below.
    for (const Case &c : cases) EXPECT_EQ(QorCMCreateColorWorld(c.intent, c.in, nullptr, c.out, nullptr), 0) << c.what;
    for (int32_t intent = 0; intent <= 3; ++intent) {
        intptr_t w = QorCMCreateColorWorld(intent, &rgb, nullptr, &cmyk, nullptr);
        EXPECT_NE(w, 0) << "intent " << intent;
        QorCMDisposeColorWorld(w);
    }
    QorCMCloseProfile(&rgb);
    QorCMCloseProfile(&cmyk);
    QorCMCloseProfile(&gray);
}

TEST_F(ColorMatchTest, BadPixelMapsAndWorldsAreRefused)
{
    intptr_t w = world(m_icc.srgb, m_icc.wideRgb, 0, nullptr);
    ASSERT_NE(w, 0);
    // 64 pixels × 2 lines × 3 bytes, filled with 0x55 and compared after every refused call to
    // show nothing was written.
    std::vector<uint8_t> buf(64 * 3 * 2, 0x55);
    const std::vector<uint8_t> untouched = buf;
    const QorCMPixelMap good{64, 2, 3, 64 * 3, buf.data()};
    struct Case {
        const char *what;
        QorCMPixelMap src;
        QorCMPixelMap dst;
    };
    // Copies the good map and applies one change to it, so each case differs from a valid call in
    // one field.
    auto with = [&](auto change) {
        QorCMPixelMap m = good;
        change(m);
        return m;
    };
    // 191 bytes per line is one less than the 64 * 3 = 192 that the pixels need.
    const Case cases[] = {
        {"source components", with([](QorCMPixelMap &m) { m.components = 4; }), good},
        {"destination components", good, with([](QorCMPixelMap &m) { m.components = 1; })},
        {"widths differ", good, with([](QorCMPixelMap &m) { m.width = 63; })},
        {"heights differ", with([](QorCMPixelMap &m) { m.height = 1; }), good},
        {"line too short", with([](QorCMPixelMap &m) { m.bytesPerLine = 64 * 3 - 1; }), good},
        {"zero width", with([](QorCMPixelMap &m) { m.width = 0; }), with([](QorCMPixelMap &m) { m.width = 0; })},
        {"null pixels", good, with([](QorCMPixelMap &m) { m.pixels = nullptr; })},
        {"width overflows a line", with([](QorCMPixelMap &m) { m.width = 0x80000000u; }),
         with([](QorCMPixelMap &m) { m.width = 0x80000000u; })},
    };
    for (const Case &c : cases) {
        // The destination map is copied because the call takes a non-const pointer.
        QorCMPixelMap dst = c.dst;
        EXPECT_EQ(QorCMMatchPixelMap(w, &c.src, &dst), QORCM_ERR_PARAM) << c.what;
    }
    QorCMPixelMap d = good;
    EXPECT_EQ(QorCMMatchPixelMap(w, nullptr, &d), QORCM_ERR_PARAM);
    EXPECT_EQ(QorCMMatchPixelMap(w, &good, nullptr), QORCM_ERR_PARAM);
    EXPECT_EQ(buf, untouched);

    // Zero, -1, an arbitrary value and a value next to a live world are all refused by every entry
    // point; disposal may return any error, so only "not OK" is checked.
    for (intptr_t bad : {intptr_t{0}, intptr_t{-1}, intptr_t{0x12345}, w + 1}) {
        EXPECT_EQ(QorCMMatchPixelMap(bad, &good, &d), QORCM_ERR_REFERENCE) << bad;
        EXPECT_EQ(QorCMGetNumsOfInPixComp(bad), 0) << bad;
        EXPECT_EQ(QorCMGetNumsOfOutPixComp(bad), 0) << bad;
        EXPECT_NE(QorCMDisposeColorWorld(bad), QORCM_OK) << bad;
    }
    EXPECT_EQ(QorCMDisposeColorWorld(w), QORCM_OK);
    // Once disposed, the handle is refused like any other unknown handle.
    EXPECT_EQ(QorCMDisposeColorWorld(w), QORCM_ERR_REFERENCE) << "disposing twice";
    EXPECT_EQ(QorCMMatchPixelMap(w, &good, &d), QORCM_ERR_REFERENCE) << "disposed world";
    EXPECT_EQ(buf, untouched);
}

// These entry points take no arguments and only report that they are unsupported.
TEST(ColorMatchUnprovided, EntryPointsReportUnsupported)
{
    EXPECT_EQ(QorCMCreatLUT(), QORCM_ERR_UNSUPPORTED);
    EXPECT_EQ(QorCMMatchPlaneMap(), QORCM_ERR_UNSUPPORTED);
    EXPECT_EQ(QorCMConvertColorWorldToIPB(), QORCM_ERR_UNSUPPORTED);
    EXPECT_EQ(QorCMGetPartialProfileElement(), QORCM_ERR_UNSUPPORTED);
}

}  // namespace
}  // namespace zyl::test
