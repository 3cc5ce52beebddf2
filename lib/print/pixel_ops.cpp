/*
 * Runs the pixel loops in the widest form that both the caller's PixelForm and the processor
 * allow. Each public ...With function first narrows the request with usable, then picks a vector
 * routine and leaves its remainder to a narrower or portable loop. The swap path runs VBMI, then
 * SSSE3, then the byte loop. Table lookups use VBMI or the four-pixel portable loop. The filter
 * runs one of three bodies generated from the same included source, and filterPortable then
 * finishes from the byte that body reached. Processor checks are cached in function-local statics,
 * and off x86 only the portable loops exist.
 */
#include "print/pixel_ops.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Every intrinsic routine depends on this macro; without it widestPixelForm returns Portable and
// only the portable loops are compiled.
#define ZYL_X86 1
#include <immintrin.h>
#endif

namespace zyl {

namespace {

// ---- component swap ----

void swapPortable(uint8_t *p, size_t count)
{
    // p moves one whole pixel per step and component 1 is never touched; a count of 0 writes
    // nothing.
    for (size_t i = 0; i < count; ++i, p += kComponents) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

#ifdef ZYL_X86
// Source byte of output byte i when bytes 0 and 2 of each pixel change places.
constexpr int swapSource(int i)
{
    // Assumes index 0 is a pixel's component 0. Example: 0 maps to 2, 1 stays 1, 2 maps to 0, 3
    // maps to 5. A source never leaves its own pixel, so a 48- or 192-byte block maps onto itself.
    return i % 3 == 0 ? i + 2 : (i % 3 == 2 ? i - 2 : i);
}

// pshufb mask that moves into output register r (bytes 16r..16r+15) the
// bytes that come from input register q; other lanes are zeroed.
struct SwapMasks {
    // A lane set to 0x80 makes pshufb write zero, so ORing the shuffles of every input that feeds
    // one output register assembles that register exactly.
    alignas(16) int8_t m[3][3][16];
    constexpr SwapMasks() : m{}
    {
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q)
                for (int j = 0; j < 16; ++j) {
                    // Example: r = 0, j = 15 is output byte 15, a component 0, so its source is
                    // byte 17, which is lane 1 of input register 1 (b).
                    const int src = swapSource(16 * r + j);
                    m[r][q][j] = static_cast<int8_t>(src / 16 == q ? src % 16 : 0x80);
                }
    }
};
// Built entirely at compile time, so the masks are constant data with no run-time initialisation.
constexpr SwapMasks kSwapMasks;

// Sixteen pixels (48 bytes, three registers) per round; every byte is
// loaded and stored once, so no store ever overlaps a later load.
__attribute__((target("ssse3"))) void swapSsse3(uint8_t *p, size_t count)
{
    // The aligned load is valid because alignas(16) places each 16-byte mask on a 16-byte
    // boundary.
    auto mask = [](int r, int q) { return _mm_load_si128(reinterpret_cast<const __m128i *>(kSwapMasks.m[r][q])); };
    // The masks for (0,2) and (2,0) would be all zero: output bytes 0..15 draw only on bytes up to
    // 17, and output bytes 32..47 only on bytes from 30, so they are not loaded.
    const __m128i m00 = mask(0, 0), m01 = mask(0, 1);
    const __m128i m10 = mask(1, 0), m11 = mask(1, 1), m12 = mask(1, 2);
    const __m128i m21 = mask(2, 1), m22 = mask(2, 2);
    size_t i = 0;
    // Runs only while 16 whole pixels remain; fewer than 16 go to swapPortable below.
    for (; i + 16 <= count; i += 16) {
        __m128i *v = reinterpret_cast<__m128i *>(p + i * kComponents);
        // All three registers are read before any store of the round, which is what lets the swap
        // run in place.
        const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2);
        _mm_storeu_si128(v, _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)));
        _mm_storeu_si128(v + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                             _mm_shuffle_epi8(c, m12)));
        _mm_storeu_si128(v + 2, _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22)));
    }
    swapPortable(p + i * kComponents, count - i);
}

// Byte indices for the 192-byte (64-pixel) swap with three registers a, b, c:
// out0 from a and b, out1 from b and c with two lanes from a, out2 from b and c.
struct SwapIndex192 {
    // out1FromA holds indices into a for the output-1 lanes whose source lies below byte 64, and
    // out1MaskA marks those lanes.
    alignas(64) uint8_t out0[64], out1[64], out2[64], out1FromA[64];
    uint64_t out1MaskA = 0;
    constexpr SwapIndex192() : out0{}, out1{}, out2{}, out1FromA{}
    {
        for (int j = 0; j < 64; ++j) {
            // Values 0..63 select from the first permute operand and 64..127 from the second, so
            // 64 and 65 here mean lanes 0 and 1 of b.
            out0[j] = static_cast<uint8_t>(swapSource(j));           // 0..65: a then b
            const int s1 = swapSource(64 + j);                       // 62..129
            out1[j] = static_cast<uint8_t>(s1 >= 64 ? s1 - 64 : 0);  // b then c
            // Example: output byte 65 is a component 2, so its source is byte 63, the last byte of
            // a; hence out1FromA[1] = 63 and bit 1 of the mask is set.
            out1FromA[j] = static_cast<uint8_t>(s1 < 64 ? s1 : 0);
            if (s1 < 64) out1MaskA |= uint64_t(1) << j;
            // Example: output byte 128 is a component 2, so its source is byte 126, which is index
            // 62 and selects lane 62 of b.
            out2[j] = static_cast<uint8_t>(swapSource(128 + j) - 64);  // 126..191: b then c
        }
    }
};
constexpr SwapIndex192 kSwap192;

// Sixty-four pixels (three full registers) per round; every byte is loaded
// and stored once.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
void swapVbmi(uint8_t *p, size_t count)
{
    // The aligned 512-bit loads rely on alignas(64) in SwapIndex192.
    const __m512i i0 = _mm512_load_si512(kSwap192.out0), i1 = _mm512_load_si512(kSwap192.out1);
    const __m512i i2 = _mm512_load_si512(kSwap192.out2), i1a = _mm512_load_si512(kSwap192.out1FromA);
    const __mmask64 fromA = kSwap192.out1MaskA;
    size_t i = 0;
    // Only whole blocks of 64 pixels (192 bytes) are handled here.
    for (; i + 64 <= count; i += 64) {
        uint8_t *at = p + i * kComponents;
        // a, b and c are all loaded before the first store, so writing back in place cannot alter
        // a later load of the same round.
        const __m512i a = _mm512_loadu_si512(at), b = _mm512_loadu_si512(at + 64), c = _mm512_loadu_si512(at + 128);
        const __m512i o1 = _mm512_permutex2var_epi8(b, i1, c);
        _mm512_storeu_si512(at, _mm512_permutex2var_epi8(a, i0, b));
        // Lanes set in fromA take bytes of a through i1a; every other lane keeps o1, which was
        // built from b and c.
        _mm512_storeu_si512(at + 64, _mm512_mask_permutexvar_epi8(o1, fromA, i1a, a));
        _mm512_storeu_si512(at + 128, _mm512_permutex2var_epi8(b, i2, c));
    }
    // The remainder of under 64 pixels goes to the SSSE3 routine, which passes its own remainder
    // of under 16 pixels to the byte loop.
    swapSsse3(p + i * kComponents, count - i);
}
#pragma GCC pop_options

// __builtin_cpu_supports is the GCC/Clang query of the running processor's feature flags.
bool hasSsse3()
{
    return __builtin_cpu_supports("ssse3");
}
bool hasAvx2()
{
    return __builtin_cpu_supports("avx2");
}
bool hasAvx512bw()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
bool hasVbmi()
{
    // VBMI is counted only together with AVX-512F and BW, since the VBMI routines also use byte
    // masks and blends.
    return hasAvx512bw() && __builtin_cpu_supports("avx512vbmi");
}

// ---- table lookups ----

// 256-entry lookups of 64 bytes at once: two 128-entry permutes per table,
// chosen by the top bit; the component of each byte picks its table.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
void tablesVbmi(uint8_t *dst, const uint8_t *src, size_t bytes, const uint8_t *t0, const uint8_t *t1, const uint8_t *t2)
{
    struct Table {
        __m512i q0, q1, q2, q3;  // entries 0-63, 64-127, 128-191, 192-255
    };
    auto load = [](const uint8_t *t) {
        return Table{_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
                     _mm512_loadu_si512(t + 192)};
    };
    // Each table must hold 256 readable bytes, because all four 64-byte quarters are loaded.
    const Table tables[3] = {load(t0), load(t1), load(t2)};
    // Lanes of component 1 and 2 for a vector starting at component 0, 1, 2.
    __mmask64 comp1[3], comp2[3];
    // phase is the component of a vector's first byte. Example: for phase 0, lane 1 is component 1
    // and lane 2 is component 2; for phase 1, lane 0 is component 1.
    for (int phase = 0; phase < 3; ++phase) {
        comp1[phase] = comp2[phase] = 0;
        for (int j = 0; j < 64; ++j) {
            const int c = (phase + j) % 3;
            if (c == 1) comp1[phase] |= __mmask64(1) << j;
            if (c == 2) comp2[phase] |= __mmask64(1) << j;
        }
    }
    auto lookup = [&](__m512i v, __mmask64 top, int k) {
        const Table &t = tables[k];
        // The two-source byte permute indexes with the low 7 bits of each byte. Example: byte 200
        // (low bits 72) picks lane 8 of q3, which is entry 200, and the top-bit blend then chooses
        // b.
        const __m512i a = _mm512_permutex2var_epi8(t.q0, v, t.q1);
        const __m512i b = _mm512_permutex2var_epi8(t.q2, v, t.q3);
        return _mm512_mask_blend_epi8(top, a, b);
    };
    // Assumes src starts at a pixel's component 0.
    int phase = 0;
    // bytes need not be a multiple of 64. The last chunk is loaded with zeroes in its dead lanes
    // and stored only over its n live bytes, so nothing past bytes is read or written.
    for (size_t j = 0; j < bytes; j += 64) {
        const size_t n = bytes - j < 64 ? bytes - j : 64;
        const __mmask64 live = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(live, src + j);
        const __mmask64 top = _mm512_movepi8_mask(v);
        __m512i r = lookup(v, top, 0);
        r = _mm512_mask_blend_epi8(comp1[phase], r, lookup(v, top, 1));
        r = _mm512_mask_blend_epi8(comp2[phase], r, lookup(v, top, 2));
        // Each chunk is read before it is stored, and later chunks read only beyond it, so dst may
        // equal src.
        _mm512_mask_storeu_epi8(dst + j, live, r);
        phase = (phase + 1) % 3;  // 64 bytes are one component past whole pixels
    }
}
#pragma GCC pop_options
#endif

// ---- sharpening ----

// Exact 32-bit arithmetic for any kernel; products and sums wrap.
void filterPortable(uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below, size_t from,
                    size_t bytes, const int32_t *k, bool fiveTap)
{
    // Unsigned copies make the products and sums wrap with defined behaviour instead of
    // overflowing as signed values.
    const uint32_t u[9] = {static_cast<uint32_t>(k[0]), static_cast<uint32_t>(k[1]), static_cast<uint32_t>(k[2]),
                           static_cast<uint32_t>(k[3]), static_cast<uint32_t>(k[4]), static_cast<uint32_t>(k[5]),
                           static_cast<uint32_t>(k[6]), static_cast<uint32_t>(k[7]), static_cast<uint32_t>(k[8])};
    // kC is signed so that p - kC can reach the pixel before the first one, in the left border.
    constexpr ptrdiff_t kC = kComponents;
    for (size_t j = from; j < bytes; ++j) {
        const ptrdiff_t p = static_cast<ptrdiff_t>(j);
        // This is the cross of centre, left, right, above and below; the corners are added only
        // without fiveTap.
        uint32_t s = u[1] * above[p] + u[3] * line[p - kC] + u[4] * line[p] + u[5] * line[p + kC] + u[7] * below[p];
        if (!fiveTap) s += u[0] * above[p - kC] + u[2] * above[p + kC] + u[6] * below[p - kC] + u[8] * below[p + kC];
        // Example: s = -250 gives v = -2 and a stored 0; a centre coefficient of 100 on a value of
        // 200 with all others 0 gives 200.
        int32_t v = static_cast<int32_t>(s) / 100;
        out[j] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// The vector filter bodies take only coefficients in the 16-bit range; any kernel outside it is
// filtered entirely by filterPortable.
bool fitsInt16(const int32_t *k)
{
    for (int i = 0; i < 9; ++i)
        if (k[i] < -32768 || k[i] > 32767) return false;
    return true;
}

#ifdef ZYL_X86
// SSE2: the x86-64 baseline.
#define ZYL_SIMD_NAME   filterSse2
#define ZYL_V           __m128i
#define ZYL_VBYTES      16
#define ZYL_LOAD(p)     _mm_loadu_si128(reinterpret_cast<const __m128i *>(p))
#define ZYL_STORE(p, v) _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v)
#define ZYL_ZERO()      _mm_setzero_si128()
#define ZYL_SET1_32(x)  _mm_set1_epi32(x)
#define ZYL_SET1_16(x)  _mm_set1_epi16(x)
#define ZYL_UNPACKLO8   _mm_unpacklo_epi8
#define ZYL_UNPACKHI8   _mm_unpackhi_epi8
#define ZYL_UNPACKLO16  _mm_unpacklo_epi16
#define ZYL_UNPACKHI16  _mm_unpackhi_epi16
#define ZYL_MADD        _mm_madd_epi16
#define ZYL_ADD32       _mm_add_epi32
#define ZYL_PACKS32     _mm_packs_epi32
#define ZYL_MAX16       _mm_max_epi16
#define ZYL_MIN16       _mm_min_epi16
#define ZYL_MULHI16U    _mm_mulhi_epu16
#define ZYL_SRLI16      _mm_srli_epi16
#define ZYL_PACKUS16    _mm_packus_epi16
#include "print/pixel_filter_simd.inc"

// AVX2, chosen at run time. The in-lane unpacks and packs keep the byte order.
#pragma GCC push_options
#pragma GCC target("avx2")
#define ZYL_SIMD_NAME   filterAvx2
#define ZYL_V           __m256i
#define ZYL_VBYTES      32
#define ZYL_LOAD(p)     _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))
#define ZYL_STORE(p, v) _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v)
#define ZYL_ZERO()      _mm256_setzero_si256()
#define ZYL_SET1_32(x)  _mm256_set1_epi32(x)
#define ZYL_SET1_16(x)  _mm256_set1_epi16(x)
#define ZYL_UNPACKLO8   _mm256_unpacklo_epi8
#define ZYL_UNPACKHI8   _mm256_unpackhi_epi8
#define ZYL_UNPACKLO16  _mm256_unpacklo_epi16
#define ZYL_UNPACKHI16  _mm256_unpackhi_epi16
#define ZYL_MADD        _mm256_madd_epi16
#define ZYL_ADD32       _mm256_add_epi32
#define ZYL_PACKS32     _mm256_packs_epi32
#define ZYL_MAX16       _mm256_max_epi16
#define ZYL_MIN16       _mm256_min_epi16
#define ZYL_MULHI16U    _mm256_mulhi_epu16
#define ZYL_SRLI16      _mm256_srli_epi16
#define ZYL_PACKUS16    _mm256_packus_epi16
#include "print/pixel_filter_simd.inc"
#pragma GCC pop_options

// AVX-512 (byte and word instructions), chosen at run time.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#define ZYL_SIMD_NAME   filterAvx512
#define ZYL_V           __m512i
#define ZYL_VBYTES      64
#define ZYL_LOAD(p)     _mm512_loadu_si512(p)
#define ZYL_STORE(p, v) _mm512_storeu_si512(p, v)
#define ZYL_ZERO()      _mm512_setzero_si512()
#define ZYL_SET1_32(x)  _mm512_set1_epi32(x)
#define ZYL_SET1_16(x)  _mm512_set1_epi16(x)
#define ZYL_UNPACKLO8   _mm512_unpacklo_epi8
#define ZYL_UNPACKHI8   _mm512_unpackhi_epi8
#define ZYL_UNPACKLO16  _mm512_unpacklo_epi16
#define ZYL_UNPACKHI16  _mm512_unpackhi_epi16
#define ZYL_MADD        _mm512_madd_epi16
#define ZYL_ADD32       _mm512_add_epi32
#define ZYL_PACKS32     _mm512_packs_epi32
#define ZYL_MAX16       _mm512_max_epi16
#define ZYL_MIN16       _mm512_min_epi16
#define ZYL_MULHI16U    _mm512_mulhi_epu16
#define ZYL_SRLI16      _mm512_srli_epi16
#define ZYL_PACKUS16    _mm512_packus_epi16
#include "print/pixel_filter_simd.inc"
#pragma GCC pop_options
#endif

}  // namespace

PixelForm widestPixelForm()
{
#ifdef ZYL_X86
    // Initialised once, on first call, by a thread-safe local static. The Avx512 form needs only
    // AVX-512F and BW, so the VBMI routines test hasVbmi separately.
    static const PixelForm widest = hasAvx512bw() ? PixelForm::Avx512
                                    : hasAvx2()   ? PixelForm::Avx2
                                    : hasSsse3()  ? PixelForm::Ssse3
                                                  : PixelForm::Sse2;
    return widest;
#else
    return PixelForm::Portable;
#endif
}

namespace {
PixelForm usable(PixelForm form)
{
    // Relies on the enum running narrowest first. Example: a request for Avx512 on a processor
    // whose widest is Avx2 runs as Avx2.
    return form > widestPixelForm() ? widestPixelForm() : form;
}
}  // namespace

void swapOuterComponentsWith(PixelForm form, uint8_t *pixels, size_t count)
{
    form = usable(form);
#ifdef ZYL_X86
    static const bool vbmi = hasVbmi();
    // Avx512 without VBMI falls through to the SSSE3 swap, as do Ssse3 and Avx2; Sse2 and Portable
    // use the byte loop.
    if (form == PixelForm::Avx512 && vbmi) {
        swapVbmi(pixels, count);
        return;
    }
    if (form >= PixelForm::Ssse3) {
        swapSsse3(pixels, count);
        return;
    }
#endif
    swapPortable(pixels, count);
}

void swapOuterComponents(uint8_t *pixels, size_t count)
{
    swapOuterComponentsWith(widestPixelForm(), pixels, count);
}

namespace {

// Four pixels per round: all loads before the stores, so that in-place use
// is safe and the lookups can overlap.
template <bool Swap>
void tablesPortable(uint8_t *dst, const uint8_t *src, size_t count, const uint8_t *t0, const uint8_t *t1,
                    const uint8_t *t2)
{
    // With Swap, output component 0 reads input 2 through t0 and output 2 reads input 0 through
    // t2; component 1 is unchanged.
    constexpr size_t kFirst = Swap ? 2 : 0;
    constexpr size_t kLast = Swap ? 0 : 2;
    size_t i = 0;
    // All twelve lookups of four pixels happen before their stores, so dst may equal src and the
    // loads can overlap.
    for (; i + 4 <= count; i += 4, src += 12, dst += 12) {
        const uint8_t a0 = t0[src[kFirst]], a1 = t1[src[1]], a2 = t2[src[kLast]];
        const uint8_t b0 = t0[src[3 + kFirst]], b1 = t1[src[4]], b2 = t2[src[3 + kLast]];
        const uint8_t c0 = t0[src[6 + kFirst]], c1 = t1[src[7]], c2 = t2[src[6 + kLast]];
        const uint8_t d0 = t0[src[9 + kFirst]], d1 = t1[src[10]], d2 = t2[src[9 + kLast]];
        dst[0] = a0, dst[1] = a1, dst[2] = a2;
        dst[3] = b0, dst[4] = b1, dst[5] = b2;
        dst[6] = c0, dst[7] = c1, dst[8] = c2;
        dst[9] = d0, dst[10] = d1, dst[11] = d2;
    }
    // Handles the 0 to 3 pixels left after the four-pixel rounds.
    for (; i < count; ++i, src += 3, dst += 3) {
        const uint8_t v0 = t0[src[kFirst]], v1 = t1[src[1]], v2 = t2[src[kLast]];
        dst[0] = v0, dst[1] = v1, dst[2] = v2;
    }
}

}  // namespace

void applyTablesWith(PixelForm form, uint8_t *dst, const uint8_t *src, size_t count, const uint8_t *t0,
                     const uint8_t *t1, const uint8_t *t2, bool swap)
{
    form = usable(form);
#ifdef ZYL_X86
    static const bool vbmi = hasVbmi();
    // Only the VBMI form has a vector lookup; every other form, Avx2 included, uses
    // tablesPortable.
    if (form == PixelForm::Avx512 && vbmi) {
        // With swap: look up with tables 0 and 2 exchanged, then exchange the
        // outer components, giving out0 = t0[in2] and out2 = t2[in0].
        if (swap) {
            tablesVbmi(dst, src, count * kComponents, t2, t1, t0);
            // The swap works on dst alone, so src is not read again, which also holds when dst and
            // src coincide.
            swapOuterComponentsWith(form, dst, count);
        } else {
            tablesVbmi(dst, src, count * kComponents, t0, t1, t2);
        }
        return;
    }
#endif
    if (swap)
        tablesPortable<true>(dst, src, count, t0, t1, t2);
    else
        tablesPortable<false>(dst, src, count, t0, t1, t2);
}

void applyTables(uint8_t *dst, const uint8_t *src, size_t count, const uint8_t *t0, const uint8_t *t1,
                 const uint8_t *t2, bool swap)
{
    applyTablesWith(widestPixelForm(), dst, src, count, t0, t1, t2, swap);
}

void filterLineWith(PixelForm form, uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below,
                    size_t bytes, const int32_t *kernel, bool fiveTap)
{
    form = usable(form);
    // done stays 0 when no vector body runs; filterPortable starts at done, so a vector body may
    // stop at any byte and the rest is still filtered.
    size_t done = 0;
#ifdef ZYL_X86
    // There is no SSSE3 filter body, so Ssse3 runs filterSse2.
    if (form != PixelForm::Portable && fitsInt16(kernel)) {
        if (form == PixelForm::Avx512)
            filterAvx512(out, above, line, below, bytes, kernel, fiveTap, &done);
        else if (form == PixelForm::Avx2)
            filterAvx2(out, above, line, below, bytes, kernel, fiveTap, &done);
        else
            filterSse2(out, above, line, below, bytes, kernel, fiveTap, &done);
    }
#endif
    filterPortable(out, above, line, below, done, bytes, kernel, fiveTap);
}

void filterLine(uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below, size_t bytes,
                const int32_t *kernel, bool fiveTap, bool swap)
{
    filterLineWith(widestPixelForm(), out, above, line, below, bytes, kernel, fiveTap);
    // The swap runs on the filtered output in place, and a trailing partial pixel of bytes is left
    // unswapped.
    if (swap) swapOuterComponents(out, bytes / kComponents);
}

}  // namespace zyl
