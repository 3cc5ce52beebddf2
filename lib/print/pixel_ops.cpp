#include "print/pixel_ops.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define ZYL_X86 1
#include <immintrin.h>
#endif

namespace zyl {

namespace {

// ---- component swap ----

void swapPortable(uint8_t *p, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += kComponents) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

#ifdef ZYL_X86
__attribute__((target("ssse3"))) void swapSsse3(uint8_t *p, size_t count)
{
    // Five whole pixels per 16-byte load; byte 15 is written back unchanged.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    const size_t bytes = count * kComponents;
    size_t j = 0;
    for (; j + 16 <= bytes; j += 15) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + j), _mm_shuffle_epi8(v, order));
    }
    swapPortable(p + j, count - j / kComponents);
}

bool hasSsse3() { return __builtin_cpu_supports("ssse3"); }
bool hasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

// ---- sharpening ----

// Exact 32-bit arithmetic for any kernel; products and sums wrap.
void filterPortable(uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below, size_t from,
                    size_t bytes, const int32_t *k, bool fiveTap)
{
    const uint32_t u[9] = {static_cast<uint32_t>(k[0]), static_cast<uint32_t>(k[1]), static_cast<uint32_t>(k[2]),
                           static_cast<uint32_t>(k[3]), static_cast<uint32_t>(k[4]), static_cast<uint32_t>(k[5]),
                           static_cast<uint32_t>(k[6]), static_cast<uint32_t>(k[7]), static_cast<uint32_t>(k[8])};
    constexpr ptrdiff_t C = kComponents;
    for (size_t j = from; j < bytes; ++j) {
        const ptrdiff_t p = static_cast<ptrdiff_t>(j);
        uint32_t s = u[1] * above[p] + u[3] * line[p - C] + u[4] * line[p] + u[5] * line[p + C] + u[7] * below[p];
        if (!fiveTap)
            s += u[0] * above[p - C] + u[2] * above[p + C] + u[6] * below[p - C] + u[8] * below[p + C];
        int32_t v = static_cast<int32_t>(s) / 100;
        out[j] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

bool fitsInt16(const int32_t *k)
{
    for (int i = 0; i < 9; ++i)
        if (k[i] < -32768 || k[i] > 32767)
            return false;
    return true;
}

#ifdef ZYL_X86
// SSE2: the x86-64 baseline.
#define ZYL_SIMD_NAME filterSse2
#define ZYL_V __m128i
#define ZYL_VBYTES 16
#define ZYL_LOAD(p) _mm_loadu_si128(reinterpret_cast<const __m128i *>(p))
#define ZYL_STORE(p, v) _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v)
#define ZYL_ZERO() _mm_setzero_si128()
#define ZYL_SET1_32(x) _mm_set1_epi32(x)
#define ZYL_SET1_16(x) _mm_set1_epi16(x)
#define ZYL_UNPACKLO8 _mm_unpacklo_epi8
#define ZYL_UNPACKHI8 _mm_unpackhi_epi8
#define ZYL_UNPACKLO16 _mm_unpacklo_epi16
#define ZYL_UNPACKHI16 _mm_unpackhi_epi16
#define ZYL_MADD _mm_madd_epi16
#define ZYL_ADD32 _mm_add_epi32
#define ZYL_PACKS32 _mm_packs_epi32
#define ZYL_MAX16 _mm_max_epi16
#define ZYL_MIN16 _mm_min_epi16
#define ZYL_MULHI16U _mm_mulhi_epu16
#define ZYL_SRLI16 _mm_srli_epi16
#define ZYL_PACKUS16 _mm_packus_epi16
#include "print/pixel_filter_simd.inc"
#undef ZYL_SIMD_NAME
#undef ZYL_V
#undef ZYL_VBYTES
#undef ZYL_LOAD
#undef ZYL_STORE
#undef ZYL_ZERO
#undef ZYL_SET1_32
#undef ZYL_SET1_16
#undef ZYL_UNPACKLO8
#undef ZYL_UNPACKHI8
#undef ZYL_UNPACKLO16
#undef ZYL_UNPACKHI16
#undef ZYL_MADD
#undef ZYL_ADD32
#undef ZYL_PACKS32
#undef ZYL_MAX16
#undef ZYL_MIN16
#undef ZYL_MULHI16U
#undef ZYL_SRLI16
#undef ZYL_PACKUS16

// AVX2, chosen at run time. The in-lane unpacks and packs keep the byte order.
#pragma GCC push_options
#pragma GCC target("avx2")
#define ZYL_SIMD_NAME filterAvx2
#define ZYL_V __m256i
#define ZYL_VBYTES 32
#define ZYL_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))
#define ZYL_STORE(p, v) _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v)
#define ZYL_ZERO() _mm256_setzero_si256()
#define ZYL_SET1_32(x) _mm256_set1_epi32(x)
#define ZYL_SET1_16(x) _mm256_set1_epi16(x)
#define ZYL_UNPACKLO8 _mm256_unpacklo_epi8
#define ZYL_UNPACKHI8 _mm256_unpackhi_epi8
#define ZYL_UNPACKLO16 _mm256_unpacklo_epi16
#define ZYL_UNPACKHI16 _mm256_unpackhi_epi16
#define ZYL_MADD _mm256_madd_epi16
#define ZYL_ADD32 _mm256_add_epi32
#define ZYL_PACKS32 _mm256_packs_epi32
#define ZYL_MAX16 _mm256_max_epi16
#define ZYL_MIN16 _mm256_min_epi16
#define ZYL_MULHI16U _mm256_mulhi_epu16
#define ZYL_SRLI16 _mm256_srli_epi16
#define ZYL_PACKUS16 _mm256_packus_epi16
#include "print/pixel_filter_simd.inc"
#pragma GCC pop_options
#endif

} // namespace

void swapOuterComponents(uint8_t *pixels, size_t count)
{
#ifdef ZYL_X86
    static const bool ssse3 = hasSsse3();
    if (ssse3) {
        swapSsse3(pixels, count);
        return;
    }
#endif
    swapPortable(pixels, count);
}

void applyTables(uint8_t *dst, const uint8_t *src, size_t count, const uint8_t *t0, const uint8_t *t1,
                 const uint8_t *t2, bool swap)
{
    const size_t first = swap ? 2 : 0;
    const size_t last = swap ? 0 : 2;
    size_t i = 0;
    // Four pixels per round: all loads before the stores, so that in-place
    // use is safe and the lookups can overlap.
    for (; i + 4 <= count; i += 4, src += 12, dst += 12) {
        const uint8_t a0 = t0[src[first]], a1 = t1[src[1]], a2 = t2[src[last]];
        const uint8_t b0 = t0[src[3 + first]], b1 = t1[src[4]], b2 = t2[src[3 + last]];
        const uint8_t c0 = t0[src[6 + first]], c1 = t1[src[7]], c2 = t2[src[6 + last]];
        const uint8_t d0 = t0[src[9 + first]], d1 = t1[src[10]], d2 = t2[src[9 + last]];
        dst[0] = a0; dst[1] = a1; dst[2] = a2;
        dst[3] = b0; dst[4] = b1; dst[5] = b2;
        dst[6] = c0; dst[7] = c1; dst[8] = c2;
        dst[9] = d0; dst[10] = d1; dst[11] = d2;
    }
    for (; i < count; ++i, src += 3, dst += 3) {
        const uint8_t v0 = t0[src[first]], v1 = t1[src[1]], v2 = t2[src[last]];
        dst[0] = v0;
        dst[1] = v1;
        dst[2] = v2;
    }
}

FilterForm widestFilterForm()
{
#ifdef ZYL_X86
    static const bool avx2 = hasAvx2();
    return avx2 ? FilterForm::Avx2 : FilterForm::Sse2;
#else
    return FilterForm::Portable;
#endif
}

void filterLineWith(FilterForm form, uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below,
                    size_t bytes, const int32_t *kernel, bool fiveTap)
{
    size_t done = 0;
#ifdef ZYL_X86
    if (form > widestFilterForm())
        form = widestFilterForm();
    if (form != FilterForm::Portable && fitsInt16(kernel)) {
        if (form == FilterForm::Avx2)
            filterAvx2(out, above, line, below, bytes, kernel, fiveTap, &done);
        else
            filterSse2(out, above, line, below, bytes, kernel, fiveTap, &done);
    }
#else
    (void)form;
#endif
    filterPortable(out, above, line, below, done, bytes, kernel, fiveTap);
}

void filterLine(uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below, size_t bytes,
                const int32_t *kernel, bool fiveTap, bool swap)
{
    filterLineWith(widestFilterForm(), out, above, line, below, bytes, kernel, fiveTap);
    if (swap)
        swapOuterComponents(out, bytes / kComponents);
}

} // namespace zyl
