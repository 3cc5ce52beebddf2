/*
 * Fills up to three 256-entry lookup tables with the same gamma curve. Each entry comes from
 * gammaEntry, which falls back to a normalised power when the direct powers are not finite, then
 * clamps to 0..255.
 */
#include "print/gamma_curve.h"

#include <cmath>

namespace zyl {

namespace {

uint8_t gammaEntry(int i, double g)
{
    const double numerator = std::pow(static_cast<double>(i), g);
    const double denominator = std::pow(255.0, g);
    double v;
    if (std::isfinite(numerator) && std::isfinite(denominator) && denominator != 0.0)
        v = numerator / denominator * 255.0;
    else
        v = 255.0 * std::pow(static_cast<double>(i) / 255.0, g);
    if (!(v >= 0.0))  // also catches a NaN
        return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(v);
}

}  // namespace

void makeGammaTables(uint16_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2)
{
    // wk counts hundredths of the exponent. Example: 220 gives g = 2.2, so entry 128 is about 255
    // × (128/255)^2.2 ≈ 55.98, truncated to 55.
    const double g = wk / 100.0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = gammaEntry(i, g);
        if (table0) table0[i] = v;
        if (table1) table1[i] = v;
        if (table2) table2[i] = v;
    }
}

}  // namespace zyl
