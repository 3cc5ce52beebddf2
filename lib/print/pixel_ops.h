#pragma once
// The pixel loops of the image pipeline: component swap, table lookups and
// the 3 x 3 sharpening filter of one line. Pixels are three interleaved
// 8-bit components. These loops are the hot path of printing; each one has a
// portable form and, where the processor offers it, a wider form chosen at
// run time, with identical results.

#include <cstddef>
#include <cstdint>

namespace zyl {

inline constexpr uint32_t kComponents = 3;

// Exchanges bytes 0 and 2 of each of count pixels, in place.
void swapOuterComponents(uint8_t *pixels, size_t count);

// Table lookups over count pixels: component k goes through table k. With
// swap, component 0 of the result is t0[in2] and component 2 is t2[in0].
// dst and src may be the same buffer.
void applyTables(uint8_t *dst, const uint8_t *src, size_t count, const uint8_t *t0, const uint8_t *t1,
                 const uint8_t *t2, bool swap);

// Filters one line with a 3 x 3 kernel (row-major k0..k8, scale 100):
// s = sum of k x neighbour in 32-bit arithmetic, v = s / 100 truncated toward
// zero, clamped to 0..255. above, line and below point at the first
// component of the first pixel of their lines; one pixel before and 4 bytes
// after the bytes of each line must be readable (the white border). With
// fiveTap the four corner coefficients are not read. With swap, filtered
// component c is written to position 2 - c.
void filterLine(uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below, size_t bytes,
                const int32_t *kernel, bool fiveTap, bool swap);

// The instruction sets the loops have forms for, narrowest first. The plain
// functions above use the widest form the processor offers; the ...With
// functions run a chosen form (one the processor lacks falls back to the
// widest it has, a loop without that form to its next narrower one), so
// that tests and benchmarks can compare them. Every form gives the same
// bytes.
enum class PixelForm : uint8_t { Portable, Sse2, Ssse3, Avx2, Avx512 };
PixelForm widestPixelForm();
void swapOuterComponentsWith(PixelForm form, uint8_t *pixels, size_t count);
void applyTablesWith(PixelForm form, uint8_t *dst, const uint8_t *src, size_t count, const uint8_t *t0,
                     const uint8_t *t1, const uint8_t *t2, bool swap);
void filterLineWith(PixelForm form, uint8_t *out, const uint8_t *above, const uint8_t *line, const uint8_t *below,
                    size_t bytes, const int32_t *kernel, bool fiveTap);

}  // namespace zyl
