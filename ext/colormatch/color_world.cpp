#include "color_world.h"

#include "background_worker.h"
#include "color_grid_builder.h"
#include "pixel_workers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace qorcm {
namespace {

// Pixel formats by data colour space; any other space has no world.
struct SpaceFormat {
    cmsColorSpaceSignature space;
    cmsUInt32Number format;
    cmsUInt32Number format16;
    uint32_t components;
};

constexpr SpaceFormat kFormats[] = {
    {cmsSigRgbData, TYPE_RGB_8, TYPE_RGB_16, 3},
    {cmsSigCmykData, TYPE_CMYK_8, TYPE_CMYK_16, 4},
};

const SpaceFormat *formatOf(cmsHPROFILE profile)
{
    cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    for (const SpaceFormat &f : kFormats)
        if (f.space == space) return &f;
    return nullptr;
}

// Table block layout: five tables of 256 bytes; 1-3 are the post tables.
constexpr size_t kTableSize = 256;
constexpr size_t kFirstPostTable = 1;

// Byte range a map covers: lines before the last are bytesPerLine long, the
// last only its pixels.
struct Span {
    uintptr_t begin;
    uintptr_t end;
};

bool spanOf(const QorCMPixelMap &map, Span &span)
{
    uint64_t lineBytes = uint64_t{map.width} * map.components;
    if (map.width == 0 || map.height == 0 || map.pixels == nullptr) return false;
    if (map.bytesPerLine < lineBytes) return false;
    uint64_t total = uint64_t{map.bytesPerLine} * (map.height - 1) + lineBytes;
    uintptr_t begin = reinterpret_cast<uintptr_t>(map.pixels);
    if (total > UINTPTR_MAX - begin) return false;
    span = {begin, begin + static_cast<uintptr_t>(total)};
    return true;
}

// Post tables on components 0-2 of `width` pixels of `Step` bytes; the
// stride is a constant so the loop compiles to plain indexed loads.
template <size_t Step>
void correctLine(uint8_t *p, uint32_t width, const uint8_t (&tables)[3][256])
{
    const uint8_t *t0 = tables[0];
    const uint8_t *t1 = tables[1];
    const uint8_t *t2 = tables[2];
    for (uint8_t *end = p + size_t{width} * Step; p != end; p += Step) {
        const uint8_t a = t0[p[0]], b = t1[p[1]], c = t2[p[2]];
        p[0] = a;
        p[1] = b;
        p[2] = c;
    }
}

}  // namespace

std::shared_ptr<ColorWorld> ColorWorld::create(int32_t intent, Profile &input, Profile &output,
                                               const uint8_t *postTables)
{
    if (intent < INTENT_PERCEPTUAL || intent > INTENT_ABSOLUTE_COLORIMETRIC) return nullptr;
    // The same profile at both ends needs its lock only once.
    std::unique_lock<std::mutex> lockIn(input.mutex(), std::defer_lock);
    std::unique_lock<std::mutex> lockOut(output.mutex(), std::defer_lock);
    if (&input == &output) {
        lockIn.lock();
    } else {
        std::lock(lockIn, lockOut);
    }
    const SpaceFormat *in = formatOf(input.handle());
    const SpaceFormat *out = formatOf(output.handle());
    if (!in || !out) return nullptr;
    cmsHTRANSFORM transform = cmsCreateTransform(input.handle(), in->format, output.handle(), out->format,
                                                 static_cast<cmsUInt32Number>(intent), 0);
    if (!transform) return nullptr;
    // The grid's nodes: the pipeline itself evaluated at 16 bits, not resampled.
    cmsHTRANSFORM sampler = nullptr;
    if (in->components == 3 && gridHasVectorForm())
        sampler = cmsCreateTransform(input.handle(), in->format16, output.handle(), out->format16,
                                     static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    std::shared_ptr<Transforms> transforms;
    try {
        transforms = std::make_shared<Transforms>();
    } catch (const std::bad_alloc &) {
        cmsDeleteTransform(transform);
        if (sampler) cmsDeleteTransform(sampler);
        return nullptr;
    }
    transforms->transform = transform;
    transforms->sampler = sampler;
    try {
        return std::make_shared<ColorWorld>(std::move(transforms), in->components, out->components, postTables);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

ColorWorld::Transforms::~Transforms()
{
    if (sampler) cmsDeleteTransform(sampler);
    if (transform) cmsDeleteTransform(transform);
}

ColorWorld::ColorWorld(std::shared_ptr<Transforms> transforms, uint32_t inComponents, uint32_t outComponents,
                       const uint8_t *postTables)
    : m_transforms(std::move(transforms)), m_transform(m_transforms->transform), m_inComponents(inComponents),
      m_outComponents(outComponents), m_postIdentity(true)
{
    if (m_transforms->sampler) m_build = std::make_shared<GridBuild>();
    for (size_t c = 0; c < 3; ++c) {
        for (size_t i = 0; i < kTableSize; ++i) {
            uint8_t v = postTables ? postTables[(kFirstPostTable + c) * kTableSize + i] : static_cast<uint8_t>(i);
            m_post[c][i] = v;
            if (v != i) m_postIdentity = false;
        }
    }
}

ColorWorld::~ColorWorld()
{
    // A build still running stops at its next step and frees the transforms.
    if (m_build) m_build->cancel.store(true, std::memory_order_relaxed);
}

void ColorWorld::startGrid() const
{
    std::call_once(m_started, [this] {
        BackgroundWorker::instance().post([build = m_build, transforms = m_transforms, out = m_outComponents] {
            std::unique_ptr<ColorGrid> grid;
            if (!build->cancel.load(std::memory_order_relaxed))
                grid = buildColorGrid(transforms->sampler, transforms->transform, out, build->cancel);
            std::lock_guard<std::mutex> lock(build->mutex);
            build->grid = std::move(grid);
            build->ready.store(build->grid.get(), std::memory_order_release);
            build->done = true;
            build->finished.notify_all();
        });
    });
}

const ColorGrid *ColorWorld::gridFor(uint64_t pixels) const
{
    if (!m_build) return nullptr;
    if (const ColorGrid *grid = m_build->ready.load(std::memory_order_acquire)) return grid;
    if (m_converted.fetch_add(pixels, std::memory_order_relaxed) + pixels >= kGridAfterPixels) startGrid();
    return nullptr;
}

bool ColorWorld::waitForGrid() const
{
    if (!m_build) return false;
    startGrid();
    std::unique_lock<std::mutex> lock(m_build->mutex);
    m_build->finished.wait(lock, [this] { return m_build->done; });
    return m_build->grid != nullptr;
}

int32_t ColorWorld::match(const QorCMPixelMap &source, QorCMPixelMap &destination) const
{
    if (source.components != m_inComponents || destination.components != m_outComponents) return QORCM_ERR_PARAM;
    if (source.width != destination.width || source.height != destination.height) return QORCM_ERR_PARAM;
    Span in, out;
    if (!spanOf(source, in) || !spanOf(destination, out)) return QORCM_ERR_PARAM;

    // LittleCMS reads each pixel before it writes that pixel's result, so a map
    // converted onto itself is safe as long as no output lands ahead of input
    // not yet read; otherwise the source is converted from a copy.
    const uint8_t *from = source.pixels;
    std::vector<uint8_t> copy;
    bool overlap = in.begin < out.end && out.begin < in.end;
    bool inPlaceSafe = source.pixels == destination.pixels && m_outComponents <= m_inComponents &&
                       destination.bytesPerLine <= source.bytesPerLine;
    if (overlap && !inPlaceSafe) {
        try {
            copy.assign(source.pixels, source.pixels + (in.end - in.begin));
        } catch (const std::bad_alloc &) {
            return QORCM_ERR_MEMORY;
        }
        from = copy.data();
    }

    if (const ColorGrid *grid = gridFor(uint64_t{source.width} * source.height)) {
        // Parts may run at once only where no part writes what another reads:
        // separate maps, or a map converted onto itself line for line.
        const bool separable = from != destination.pixels ? !(overlap && from == source.pixels)
                                                          : destination.bytesPerLine == source.bytesPerLine;
        convertThroughGrid(*grid, from, source.bytesPerLine, destination, separable);
        return QORCM_OK;
    }
    if (m_postIdentity) {
        cmsDoTransformLineStride(m_transform, from, destination.pixels, source.width, source.height,
                                 source.bytesPerLine, destination.bytesPerLine, 0, 0);
        return QORCM_OK;
    }
    // Line by line, so that the table pass finds the line still in cache.
    for (uint32_t y = 0; y < source.height; ++y) {
        uint8_t *line = destination.pixels + size_t{y} * destination.bytesPerLine;
        cmsDoTransform(m_transform, from + size_t{y} * source.bytesPerLine, line, source.width);
        applyPostTables(line, source.width);
    }
    return QORCM_OK;
}

void ColorWorld::convertThroughGrid(const ColorGrid &grid, const uint8_t *from, uint32_t fromBytesPerLine,
                                    QorCMPixelMap &destination, bool separable) const
{
    const uint32_t width = destination.width, height = destination.height;
    const size_t pixels = size_t{width} * height;
    PixelWorkers &workers = PixelWorkers::instance();
    uint32_t parts = 1;
    if (separable && workers.helpers() > 0) parts = static_cast<uint32_t>(std::min<size_t>(pixels / kPartPixels, 4096));
    // Whole lines without padding and no tables: one run of pixels.
    if (m_postIdentity && fromBytesPerLine == width * m_inComponents &&
        destination.bytesPerLine == width * m_outComponents) {
        if (parts <= 1) {
            convertWithGrid(grid, from, destination.pixels, pixels);
            return;
        }
        const size_t step = (pixels + parts - 1) / parts;
        workers.run(parts, [&](uint32_t part) {
            const size_t first = part * step, count = std::min(step, pixels - std::min(pixels, first));
            if (count)
                convertWithGrid(grid, from + first * m_inComponents, destination.pixels + first * m_outComponents,
                                count);
        });
        return;
    }
    // Line by line, so that the table pass finds the line still in cache.
    auto lines = [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            uint8_t *line = destination.pixels + size_t{y} * destination.bytesPerLine;
            convertWithGrid(grid, from + size_t{y} * fromBytesPerLine, line, width);
            if (!m_postIdentity) applyPostTables(line, width);
        }
    };
    parts = std::min(parts, height);
    if (parts <= 1) {
        lines(0, height);
        return;
    }
    const uint32_t step = (height + parts - 1) / parts;
    workers.run(parts,
                [&](uint32_t part) { lines(std::min(height, part * step), std::min(height, part * step + step)); });
}

void ColorWorld::applyPostTables(uint8_t *line, uint32_t width) const
{
    if (m_outComponents == 3) {
        correctLine<3>(line, width, m_post);
    } else {
        correctLine<4>(line, width, m_post);
    }
}

}  // namespace qorcm
