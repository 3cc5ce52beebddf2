// For tests and benchmarks built with the colour library's objects (not
// exported): waits until a colour world converts through its grid.
#pragma once

#include <cstdint>

namespace qorcm {

// Starts the grid of `world` if needed and waits until it is in use; false
// for an unknown world or one without a grid (CMYK input, or no vector form
// of the grid loop on this processor).
bool waitForGrid(intptr_t world);

}  // namespace qorcm
