#pragma once
// Gamma tables for the application to pass on as correction tables.

#include <cstdint>

namespace zyl {

// Entry i = 255 x i^g / 255^g with g = wk / 100, truncated toward zero and
// clamped to 0..255; written to every table pointer that is not null. Where
// the powers leave the double range (very large wk) the entry is the limit
// of the curve, computed as 255 x (i / 255)^g.
void makeGammaTables(uint16_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2);

}  // namespace zyl
