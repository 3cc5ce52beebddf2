// The sampled form of a colour world with RGB input: a 33 x 33 x 33 grid of
// 16-bit output values taken from the LittleCMS transform (the same node
// positions LittleCMS itself uses for 8-bit RGB tables), interpolated
// tetrahedrally, and exact output bytes for the cells where interpolation
// would differ from the transform by more than one code value.
//
// The layout is plain data so that the pixel loops (grid_kernels.cpp) can
// work on it in any instruction-set form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorcm {

struct ColorGrid {
    static constexpr uint32_t kNodes = 33;  // per axis
    static constexpr uint32_t kCells = kNodes - 1;
    static constexpr uint32_t kStrideR = kNodes * kNodes;
    static constexpr uint32_t kStrideG = kNodes;
    static constexpr uint32_t kNodeCount = kNodes * kNodes * kNodes;

    // Per input code, per axis: the grid node below it (already multiplied by
    // the axis stride) in bits 0-15, the weight of the next node in 1/255 in
    // bits 16-23, and the code's position inside its cell in bits 24-31.
    uint32_t axis[3][256];
    // First input code and number of codes of each cell along an axis (the
    // same on all three axes).
    uint8_t cellFirst[kCells];
    uint8_t cellCodes[kCells];

    uint32_t outComponents = 3;
    // CMYK output: four 16-bit values per node.
    std::vector<uint16_t> nodes;
    // RGB output: one 32-bit word per node, the three values in 10 bits each
    // (bits 0-9, 10-19, 20-29; a quarter code value apart, half the memory
    // traffic of 16 bits) and in bit 30 the mark of an exact cell (the cell
    // whose lowest corner the node is keeps exact bytes).
    std::vector<uint32_t> packed;
    static constexpr uint32_t kPackedExact = 1u << 30;
    // Per node (as the cell whose lowest corner it is): 1 when the cell's
    // output is taken from `exact`. The same as the packed mark. Three bytes of padding at the end, so
    // vector loops may read four bytes at any node.
    std::vector<uint8_t> exactCell;
    // Byte offset of each exact cell's block in `exact`: the transform's own
    // output for every input code of the cell, red slowest.
    std::vector<uint32_t> exactOffset;
    std::vector<uint8_t> exact;
};

// The pixel loop of a grid, in the widest form the processor supports
// (chosen once). Converts `pixels` RGB pixels from `src` into `dst`
// (3 or 4 bytes per pixel, as the grid says). `dst` may equal `src` when
// the output pixel is no wider than the input one.
void convertWithGrid(const ColorGrid &grid, const uint8_t *src, uint8_t *dst, size_t pixels);

// Instruction-set forms of the loop, for tests and benchmarks: 0 portable,
// 1 AVX2. `available` says whether this processor can run the form.
enum class GridForm { Portable = 0, Avx2 = 1 };
bool gridFormAvailable(GridForm form);

// True when this processor runs a vector form of the loop. The portable
// loop alone is slower than LittleCMS's own 8-bit path (25 to 33 against
// 19 ms a page on the project machine), so worlds use grids only then.
bool gridHasVectorForm();
void convertWithGridForm(GridForm form, const ColorGrid &grid, const uint8_t *src, uint8_t *dst, size_t pixels);

}  // namespace qorcm
