// Pixel loops over a ColorGrid: tetrahedral interpolation of the four
// corners of the pixel's grid cell (or the cell's exact bytes), in a
// portable form and an AVX2 form of eight pixels at a time. Both compute
// the same integers: weights in 1/255, the grid's node values, one rounding
// at the end, so every form gives the same bytes.
//
// Most of the cost is the per-pixel arithmetic and the table reads (gathers);
// AVX-512 forms of sixteen pixels, with 32-bit and with 64-bit node words,
// measured no faster than AVX2 on the project machine, so there is none.
#include "color_grid.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QORCM_X86 1
#endif

namespace qorcm {
namespace {

constexpr uint32_t kNodeMask = 0xFFFF;
constexpr uint32_t kFarCorner = ColorGrid::kStrideR + ColorGrid::kStrideG + 1;
static_assert(ColorGrid::kCells == 32, "the vector loops compute the cell of a code as code * 32 / 255");

// Round a sum of node values weighted in 1/255 to an 8-bit code without a
// division: 16-bit values (sum + 32767) / 65535, 10-bit values (sum + 511) /
// 1023. For the sums met here, t / (2^n - 1) == (u + (u >> n)) >> n with
// u = t + 1.
inline uint32_t toCode(uint32_t sum)
{
    const uint32_t u = sum + 32767 + 1;
    return (u + (u >> 16)) >> 16;
}

inline uint32_t toCode10(uint32_t sum)
{
    const uint32_t u = sum + 511 + 1;
    return (u + (u >> 10)) >> 10;
}

// Output bytes of one pixel taken from its cell's exact block.
inline const uint8_t *exactPixel(const ColorGrid &g, uint32_t ar, uint32_t ag, uint32_t ab, uint32_t node)
{
    const uint32_t cellG = (ag & kNodeMask) / ColorGrid::kStrideG;
    const uint32_t cellB = ab & kNodeMask;
    const uint32_t index = ((ar >> 24) * g.cellCodes[cellG] + (ag >> 24)) * g.cellCodes[cellB] + (ab >> 24);
    return g.exact.data() + g.exactOffset[node] + size_t{index} * g.outComponents;
}

template <uint32_t Out>
inline void portablePixel(const ColorGrid &g, const uint8_t *s, uint8_t *d)
{
    const uint32_t ar = g.axis[0][s[0]], ag = g.axis[1][s[1]], ab = g.axis[2][s[2]];
    const uint32_t node = (ar & kNodeMask) + (ag & kNodeMask) + (ab & kNodeMask);
    if (g.exactCell[node]) {
        const uint8_t *e = exactPixel(g, ar, ag, ab, node);
        for (uint32_t c = 0; c < Out; ++c) d[c] = e[c];
        return;
    }
    const uint32_t kr = (ar >> 16) & 0xFF, kg = (ag >> 16) & 0xFF, kb = (ab >> 16) & 0xFF;
    // The tetrahedron of the cell that holds the pixel: walk from the low
    // corner along the axes in order of falling weight. A sorting network of
    // selects, not branches: photo noise makes the order unpredictable.
    uint32_t hi = kr, mid = kg, lo = kb;
    uint32_t stepHi = ColorGrid::kStrideR, stepMid = ColorGrid::kStrideG, stepLo = 1;
    auto order = [](uint32_t &x, uint32_t &sx, uint32_t &y, uint32_t &sy) {
        const bool swap = y > x;
        const uint32_t nx = swap ? y : x, ny = swap ? x : y, nsx = swap ? sy : sx, nsy = swap ? sx : sy;
        x = nx, y = ny, sx = nsx, sy = nsy;
    };
    order(hi, stepHi, mid, stepMid);
    order(mid, stepMid, lo, stepLo);
    order(hi, stepHi, mid, stepMid);
    const uint32_t step1 = stepHi, step2 = stepHi + stepMid;
    const uint32_t w0 = 255 - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
    if (Out == 3) {
        const uint32_t *n = g.packed.data() + node;
        const uint32_t n0 = n[0], n1 = n[step1], n2 = n[step2], n3 = n[kFarCorner];
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t shift = 10 * c;
            d[c] = static_cast<uint8_t>(toCode10(((n0 >> shift) & 1023) * w0 + ((n1 >> shift) & 1023) * w1 +
                                                 ((n2 >> shift) & 1023) * w2 + ((n3 >> shift) & 1023) * w3));
        }
        return;
    }
    const uint16_t *n0 = g.nodes.data() + size_t{node} * 4;
    const uint16_t *n1 = n0 + size_t{step1} * 4;
    const uint16_t *n2 = n0 + size_t{step2} * 4;
    const uint16_t *n3 = n0 + size_t{kFarCorner} * 4;
    for (uint32_t c = 0; c < Out; ++c)
        d[c] = static_cast<uint8_t>(toCode(n0[c] * w0 + n1[c] * w1 + n2[c] * w2 + n3[c] * w3));
}

template <uint32_t Out>
void portableLoop(const ColorGrid &g, const uint8_t *src, uint8_t *dst, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i) portablePixel<Out>(g, src + i * 3, dst + i * Out);
}

void portable(const ColorGrid &g, const uint8_t *src, uint8_t *dst, size_t pixels)
{
    if (g.outComponents == 4) {
        portableLoop<4>(g, src, dst, pixels);
    } else {
        portableLoop<3>(g, src, dst, pixels);
    }
}

#if QORCM_X86

// Puts the larger of x and y into x, carrying their node steps along.
__attribute__((target("avx2"))) inline void order(__m256i &x, __m256i &sx, __m256i &y, __m256i &sy)
{
    const __m256i swap = _mm256_cmpgt_epi32(y, x);
    const __m256i nx = _mm256_max_epi32(x, y), ny = _mm256_min_epi32(x, y);
    const __m256i nsx = _mm256_blendv_epi8(sx, sy, swap), nsy = _mm256_blendv_epi8(sy, sx, swap);
    x = nx, y = ny, sx = nsx, sy = nsy;
}

// The grid cell of eight input codes and the weight of its upper node, as
// layOutAxes in the grid builder lays the axes out: code * 32 / 255, code
// 255 at the top of the last cell. (x / 255 == (x * 0x8081) >> 23 for the
// x up to 8160 met here.)
__attribute__((target("avx2"))) inline __m256i locate(__m256i codes, __m256i &weight)
{
    const __m256i x = _mm256_slli_epi32(codes, 5);
    const __m256i cell = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(0x8081)), 23),
                                          _mm256_set1_epi32(ColorGrid::kCells - 1));
    weight = _mm256_sub_epi32(x, _mm256_sub_epi32(_mm256_slli_epi32(cell, 8), cell));
    return cell;
}

// toCode on eight sums that already hold the rounding term plus one.
__attribute__((target("avx2"))) inline __m256i code(__m256i u)
{
    return _mm256_srli_epi32(_mm256_add_epi32(u, _mm256_srli_epi32(u, 16)), 16);
}

// toCode10 on eight sums that already hold the rounding term plus one.
__attribute__((target("avx2"))) inline __m256i code10(__m256i u)
{
    return _mm256_srli_epi32(_mm256_add_epi32(u, _mm256_srli_epi32(u, 10)), 10);
}

// Eight pixels at a time. The eight input pixels (24 bytes) are read before
// any output byte is written, and exactly 24 (RGB) or 32 (CMYK) bytes are
// written, so a map converted onto itself stays correct. A group with a
// pixel in an exact cell goes through the portable loop.
template <uint32_t Out>
__attribute__((target("avx2"))) void avx2Loop(const ColorGrid &g, const uint8_t *src, uint8_t *dst, size_t pixels)
{
    const __m256i pickR = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1,  //
                                           0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m256i pickG = _mm256_add_epi8(pickR, _mm256_set1_epi32(1));
    const __m256i pickB = _mm256_add_epi8(pickR, _mm256_set1_epi32(2));
    const __m256i packRgb = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i nodeMask = _mm256_set1_epi32(kNodeMask);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i full = _mm256_set1_epi32(255);
    const __m256i rounding = _mm256_set1_epi32(32768);
    const __m256i far = _mm256_set1_epi32(kFarCorner);
    const int *flags = reinterpret_cast<const int *>(g.exactCell.data());
    const int *nodes = reinterpret_cast<const int *>(g.nodes.data());
    const int *packed = reinterpret_cast<const int *>(g.packed.data());

    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const uint8_t *s = src + i * 3;
        uint8_t *d = dst + i * Out;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + 16));
        const __m256i in = _mm256_set_m128i(_mm_alignr_epi8(hi, lo, 12), lo);
        __m256i a, b, c;
        const __m256i cellR = locate(_mm256_shuffle_epi8(in, pickR), a);
        const __m256i cellG = locate(_mm256_shuffle_epi8(in, pickG), b);
        const __m256i cellB = locate(_mm256_shuffle_epi8(in, pickB), c);
        const __m256i node =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cellR, _mm256_set1_epi32(ColorGrid::kStrideR)),
                                              _mm256_mullo_epi32(cellG, _mm256_set1_epi32(ColorGrid::kStrideG))),
                             cellB);
        // RGB output: the packed nodes carry the exact-cell mark.
        const __m256i first0 = Out == 3 ? _mm256_i32gather_epi32(packed, node, 4)
                                        : _mm256_i32gather_epi32(nodes, _mm256_slli_epi32(node, 1), 4);
        const __m256i exact = Out == 3 ? _mm256_and_si256(first0, _mm256_set1_epi32(ColorGrid::kPackedExact))
                                       : _mm256_and_si256(_mm256_i32gather_epi32(flags, node, 1), byteMask);
        if (!_mm256_testz_si256(exact, exact)) {
            portableLoop<Out>(g, s, d, 8);
            continue;
        }
        // Sort the three weights, falling, carrying each axis's node step.
        __m256i sa = _mm256_set1_epi32(ColorGrid::kStrideR), sb = _mm256_set1_epi32(ColorGrid::kStrideG),
                sc = _mm256_set1_epi32(1);
        order(a, sa, b, sb);
        order(b, sb, c, sc);
        order(a, sa, b, sb);
        const __m256i n1 = _mm256_add_epi32(node, sa);
        const __m256i corner[3] = {n1, _mm256_add_epi32(n1, sb), _mm256_add_epi32(node, far)};
        const __m256i w[4] = {_mm256_sub_epi32(full, a), _mm256_sub_epi32(a, b), _mm256_sub_epi32(b, c), c};
        __m256i px;
        if (Out == 3) {
            const __m256i tenBits = _mm256_set1_epi32(1023);
            __m256i sum0 = _mm256_set1_epi32(512), sum1 = sum0, sum2 = sum0;
            for (int k = 0; k < 4; ++k) {
                const __m256i v = k == 0 ? first0 : _mm256_i32gather_epi32(packed, corner[k - 1], 4);
                sum0 = _mm256_add_epi32(sum0, _mm256_mullo_epi32(_mm256_and_si256(v, tenBits), w[k]));
                sum1 = _mm256_add_epi32(sum1,
                                        _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(v, 10), tenBits), w[k]));
                sum2 = _mm256_add_epi32(sum2,
                                        _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(v, 20), tenBits), w[k]));
            }
            px = _mm256_or_si256(
                code10(sum0), _mm256_or_si256(_mm256_slli_epi32(code10(sum1), 8), _mm256_slli_epi32(code10(sum2), 16)));
            px = _mm256_shuffle_epi8(px, packRgb);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(px));
            const __m128i upper = _mm256_extracti128_si256(px, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 12), upper);
            const uint32_t last = static_cast<uint32_t>(_mm_extract_epi32(upper, 2));
            std::memcpy(d + 20, &last, 4);
        } else {
            __m256i sum0 = rounding, sum1 = rounding, sum2 = rounding, sum3 = rounding;
            for (int k = 0; k < 4; ++k) {
                const __m256i at = _mm256_slli_epi32(k == 0 ? node : corner[k - 1], 1);
                const __m256i v01 = k == 0 ? first0 : _mm256_i32gather_epi32(nodes, at, 4);  // components 0 and 1
                const __m256i v23 = _mm256_i32gather_epi32(nodes + 1, at, 4);                // components 2 and 3
                sum0 = _mm256_add_epi32(sum0, _mm256_mullo_epi32(_mm256_and_si256(v01, nodeMask), w[k]));
                sum1 = _mm256_add_epi32(sum1, _mm256_mullo_epi32(_mm256_srli_epi32(v01, 16), w[k]));
                sum2 = _mm256_add_epi32(sum2, _mm256_mullo_epi32(_mm256_and_si256(v23, nodeMask), w[k]));
                sum3 = _mm256_add_epi32(sum3, _mm256_mullo_epi32(_mm256_srli_epi32(v23, 16), w[k]));
            }
            px = _mm256_or_si256(_mm256_or_si256(code(sum0), _mm256_slli_epi32(code(sum1), 8)),
                                 _mm256_or_si256(_mm256_slli_epi32(code(sum2), 16), _mm256_slli_epi32(code(sum3), 24)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), px);
        }
    }
    portableLoop<Out>(g, src + i * 3, dst + i * Out, pixels - i);
}

void avx2(const ColorGrid &g, const uint8_t *src, uint8_t *dst, size_t pixels)
{
    if (g.outComponents == 4) {
        avx2Loop<4>(g, src, dst, pixels);
    } else {
        avx2Loop<3>(g, src, dst, pixels);
    }
}

#endif  // QORCM_X86

using Loop = void (*)(const ColorGrid &, const uint8_t *, uint8_t *, size_t);

Loop loopOf(GridForm form)
{
#if QORCM_X86
    if (form == GridForm::Avx2) return &avx2;
#endif
    (void)form;
    return &portable;
}

Loop widestLoop()
{
    for (GridForm form : {GridForm::Avx2})
        if (gridFormAvailable(form)) return loopOf(form);
    return &portable;
}

}  // namespace

bool gridFormAvailable(GridForm form)
{
    switch (form) {
    case GridForm::Portable:
        return true;
    case GridForm::Avx2:
#if QORCM_X86
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

bool gridHasVectorForm()
{
    return gridFormAvailable(GridForm::Avx2);
}

void convertWithGridForm(GridForm form, const ColorGrid &grid, const uint8_t *src, uint8_t *dst, size_t pixels)
{
    loopOf(gridFormAvailable(form) ? form : GridForm::Portable)(grid, src, dst, pixels);
}

void convertWithGrid(const ColorGrid &grid, const uint8_t *src, uint8_t *dst, size_t pixels)
{
    static const Loop loop = widestLoop();
    loop(grid, src, dst, pixels);
}

}  // namespace qorcm
