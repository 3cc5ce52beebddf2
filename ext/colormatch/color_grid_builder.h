// Builds the ColorGrid of a colour world with RGB input from its LittleCMS
// transforms. Every number comes from LittleCMS: the node values from a
// 16-bit transform between the same profiles, and the check of every cell
// (all 16,777,216 input colours) from the world's own 8-bit transform.
#pragma once

#include "color_grid.h"

#include <lcms2.h>

#include <atomic>
#include <memory>

namespace qorcm {

// `sampler` converts TYPE_RGB_16 to 16-bit output of `outComponents`
// components; `transform` is the world's TYPE_RGB_8 transform. Cells whose
// interpolated output differs from `transform` by more than one code value
// in any component keep the transform's exact bytes. Null when `cancel`
// became true on the way or memory ran out. Takes about as long as
// `transform` needs for 16.7 million pixels.
std::unique_ptr<ColorGrid> buildColorGrid(cmsHTRANSFORM sampler, cmsHTRANSFORM transform, uint32_t outComponents,
                                          const std::atomic<bool> &cancel);

}  // namespace qorcm
