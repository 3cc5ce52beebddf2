#include "color_grid_builder.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace qorcm {
namespace {

// Largest difference, in code values, between the grid and the transform
// that a cell may keep; beyond it the cell holds exact bytes.
constexpr int kMaxCellError = 1;

constexpr uint32_t kNodes = ColorGrid::kNodes;
constexpr uint32_t kCells = ColorGrid::kCells;
constexpr uint32_t kPlane = 256 * 256;  // input colours with one red code

// The axis layout: an 8-bit code c lies at c * 32 / 255 on the grid, as it
// does in LittleCMS's own 8-bit tables (the code widened to 16 bits, times
// 32 / 65535). Code 255 is the top of the last cell.
void layOutAxes(ColorGrid &g)
{
    const uint32_t strides[3] = {ColorGrid::kStrideR, ColorGrid::kStrideG, 1};
    std::fill(std::begin(g.cellCodes), std::end(g.cellCodes), 0);
    for (uint32_t c = 0; c < 256; ++c) {
        uint32_t cell = c * kCells / 255, weight = c * kCells % 255;
        if (cell == kCells) cell = kCells - 1, weight = 255;
        if (g.cellCodes[cell]++ == 0) g.cellFirst[cell] = static_cast<uint8_t>(c);
        const uint32_t local = c - g.cellFirst[cell];
        for (int a = 0; a < 3; ++a) g.axis[a][c] = cell * strides[a] | weight << 16 | local << 24;
    }
}

// Node values: the 16-bit transform at the nodes' 16-bit positions (i *
// 65535 / 32, rounded), packed for RGB output, 16 bits for CMYK.
void sampleNodes(ColorGrid &g, cmsHTRANSFORM sampler)
{
    std::vector<uint16_t> in(size_t{ColorGrid::kNodeCount} * 3), out(size_t{ColorGrid::kNodeCount} * 4);
    uint16_t position[kNodes];
    for (uint32_t i = 0; i < kNodes; ++i) position[i] = static_cast<uint16_t>((i * 65535u + kCells / 2) / kCells);
    size_t n = 0;
    for (uint32_t r = 0; r < kNodes; ++r)
        for (uint32_t gr = 0; gr < kNodes; ++gr)
            for (uint32_t b = 0; b < kNodes; ++b) {
                in[n++] = position[r];
                in[n++] = position[gr];
                in[n++] = position[b];
            }
    cmsDoTransform(sampler, in.data(), out.data(), ColorGrid::kNodeCount);
    if (g.outComponents == 3) {
        g.packed.assign(ColorGrid::kNodeCount, 0);
        for (size_t i = 0; i < ColorGrid::kNodeCount; ++i)
            for (uint32_t c = 0; c < 3; ++c) g.packed[i] |= ((out[i * 3 + c] * 1023u + 32767u) / 65535u) << (10 * c);
    } else {
        g.nodes.assign(size_t{ColorGrid::kNodeCount} * 4, 0);
        for (size_t i = 0; i < ColorGrid::kNodeCount; ++i)
            for (uint32_t c = 0; c < 4; ++c) g.nodes[i * 4 + c] = out[i * 4 + c];
    }
}

// Checks the cells of one red cell (every green and blue code) against the
// transform and stores exact bytes for the cells that need them.
class SlabCheck {
public:
    SlabCheck(ColorGrid &g, cmsHTRANSFORM transform) : m_g(g), m_transform(transform)
    {
        const size_t most = size_t{*std::max_element(std::begin(g.cellCodes), std::end(g.cellCodes))} * kPlane;
        m_input.resize(most * 3);
        m_exact.resize(most * g.outComponents);
        m_interpolated.resize(most * g.outComponents);
    }

    void run(uint32_t cellR)
    {
        const uint32_t first = m_g.cellFirst[cellR], codes = m_g.cellCodes[cellR];
        const size_t pixels = size_t{codes} * kPlane;
        uint8_t *p = m_input.data();
        for (uint32_t r = first; r < first + codes; ++r)
            for (uint32_t gr = 0; gr < 256; ++gr)
                for (uint32_t b = 0; b < 256; ++b)
                    *p++ = static_cast<uint8_t>(r), *p++ = static_cast<uint8_t>(gr), *p++ = static_cast<uint8_t>(b);
        cmsDoTransform(m_transform, m_input.data(), m_exact.data(), static_cast<cmsUInt32Number>(pixels));
        convertWithGridForm(GridForm::Portable, m_g, m_input.data(), m_interpolated.data(), pixels);

        // Largest difference per green/blue cell.
        uint8_t worst[kCells][kCells] = {};
        const uint32_t oc = m_g.outComponents;
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t gr = m_input[i * 3 + 1], b = m_input[i * 3 + 2];
            int diff = 0;
            for (uint32_t c = 0; c < oc; ++c)
                diff = std::max(diff, std::abs(m_exact[i * oc + c] - m_interpolated[i * oc + c]));
            uint8_t &w = worst[(m_g.axis[1][gr] & 0xFFFF) / ColorGrid::kStrideG][m_g.axis[2][b] & 0xFFFF];
            w = std::max(w, static_cast<uint8_t>(diff));
        }
        for (uint32_t cg = 0; cg < kCells; ++cg)
            for (uint32_t cb = 0; cb < kCells; ++cb)
                if (worst[cg][cb] > kMaxCellError) keepExact(cellR, cg, cb);
    }

private:
    void keepExact(uint32_t cr, uint32_t cg, uint32_t cb)
    {
        const uint32_t node = cr * ColorGrid::kStrideR + cg * ColorGrid::kStrideG + cb;
        const uint32_t oc = m_g.outComponents;
        m_g.exactCell[node] = 1;
        if (oc == 3) m_g.packed[node] |= ColorGrid::kPackedExact;
        m_g.exactOffset[node] = static_cast<uint32_t>(m_g.exact.size());
        for (uint32_t r = 0; r < m_g.cellCodes[cr]; ++r)
            for (uint32_t gr = m_g.cellFirst[cg]; gr < m_g.cellFirst[cg] + m_g.cellCodes[cg]; ++gr) {
                const uint8_t *from = m_exact.data() + ((size_t{r} * 256 + gr) * 256 + m_g.cellFirst[cb]) * oc;
                m_g.exact.insert(m_g.exact.end(), from, from + size_t{m_g.cellCodes[cb]} * oc);
            }
    }

    ColorGrid &m_g;
    cmsHTRANSFORM m_transform;
    std::vector<uint8_t> m_input, m_exact, m_interpolated;
};

}  // namespace

std::unique_ptr<ColorGrid> buildColorGrid(cmsHTRANSFORM sampler, cmsHTRANSFORM transform, uint32_t outComponents,
                                          const std::atomic<bool> &cancel)
{
    try {
        auto g = std::make_unique<ColorGrid>();
        g->outComponents = outComponents;
        layOutAxes(*g);
        sampleNodes(*g, sampler);
        g->exactCell.assign(ColorGrid::kNodeCount + 3, 0);
        g->exactOffset.assign(ColorGrid::kNodeCount, 0);
        SlabCheck check(*g, transform);
        for (uint32_t cellR = 0; cellR < kCells; ++cellR) {
            if (cancel.load(std::memory_order_relaxed)) return nullptr;
            check.run(cellR);
        }
        g->exact.shrink_to_fit();
        return g;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace qorcm
