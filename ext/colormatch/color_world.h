// A colour world: a LittleCMS transform between two 8-bit chunky formats
// (RGB or CMYK, from the profiles' colour spaces) followed by three
// post-correction tables applied to output components 0-2.
//
// Worlds with RGB input (on processors with a vector form of the grid
// loop) get faster once they have converted a page's worth of pixels: a ColorGrid sampled from the transform (at most one code value
// from the transform's own result, checked for every input colour) is built
// on the library's background worker, and conversions use it once it is
// ready. Until then, and for CMYK input, the transform converts.
#pragma once

#include "color_grid.h"
#include "profile.h"
#include "qorcm.h"

#include <lcms2.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qorcm {

class ColorWorld {
public:
    // Null when an intent is outside 0-3, a profile's colour space is neither
    // RGB nor CMYK, or LittleCMS cannot link the two profiles. `postTables` is
    // the 1280-byte table block (tables 1-3 are used) or null for none.
    static std::shared_ptr<ColorWorld> create(int32_t intent, Profile &input, Profile &output,
                                              const uint8_t *postTables);

    // The world's LittleCMS transforms, shared with a grid build that may
    // outlive the world. `sampler` (RGB input only, else null) is the 16-bit
    // transform between the same profiles the grid's nodes come from.
    struct Transforms {
        cmsHTRANSFORM transform = nullptr;
        cmsHTRANSFORM sampler = nullptr;
        ~Transforms();
    };

    ColorWorld(std::shared_ptr<Transforms> transforms, uint32_t inComponents, uint32_t outComponents,
               const uint8_t *postTables);
    ~ColorWorld();
    ColorWorld(const ColorWorld &) = delete;
    ColorWorld &operator=(const ColorWorld &) = delete;

    uint32_t inComponents() const { return m_inComponents; }
    uint32_t outComponents() const { return m_outComponents; }

    // Converts `source` into `destination`; QORCM_OK or an error code. Safe to
    // call from several threads at once on one world.
    int32_t match(const QorCMPixelMap &source, QorCMPixelMap &destination) const;

    // Starts the grid if it has not started and waits until it is ready; false
    // when the world has none (CMYK input, no vector form of the grid loop on
    // this processor, or the build ran out of memory).
    // For tests and benchmarks that need the grid in use.
    bool waitForGrid() const;

    // Pixels converted before the grid is built: building costs about what
    // the transform needs for 16.7 million pixels, worth it once a world
    // converts whole pages, not for a few pixels.
    static constexpr uint64_t kGridAfterPixels = 1u << 20;
    // Size of the parts a large map is cut into for the helper threads: about
    // ten microseconds of work, so that a caller rarely has to wait for a part
    // whose helper lost its core in the middle (a busy machine), while taking
    // a part costs only an atomic increment.
    static constexpr size_t kPartPixels = 4096;

private:
    // The grid's build, shared with its job.
    struct GridBuild {
        std::atomic<bool> cancel{false};
        std::atomic<const ColorGrid *> ready{nullptr};
        std::unique_ptr<ColorGrid> grid;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };

    // The grid when ready, else null; counts `pixels` towards starting it.
    const ColorGrid *gridFor(uint64_t pixels) const;
    void startGrid() const;
    // Converts `from` (the source's pixels, or its copy) into `destination`
    // through the grid, then the post tables; in parts on the library's
    // helpers when `separable`.
    void convertThroughGrid(const ColorGrid &grid, const uint8_t *from, uint32_t fromBytesPerLine,
                            QorCMPixelMap &destination, bool separable) const;
    void applyPostTables(uint8_t *line, uint32_t width) const;

    std::shared_ptr<Transforms> m_transforms;
    cmsHTRANSFORM m_transform;
    std::shared_ptr<GridBuild> m_build;  // null without a sampler
    mutable std::atomic<uint64_t> m_converted{0};
    mutable std::once_flag m_started;
    uint32_t m_inComponents;
    uint32_t m_outComponents;
    bool m_postIdentity;
    uint8_t m_post[3][256];
};

}  // namespace qorcm
