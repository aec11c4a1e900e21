// Per-pixel rules of the vegetation products, shared by the workers.
#pragma once

#include "skylookprocessing/indexkinds.h"

#include <cmath>

namespace skyproc {

// A reflectance within 1e-5 of zero marks a pixel without data.
inline bool isBlankPixel(float r1, float r2, float r3, float r4)
{
    return std::fabs(r1) <= 1e-5f || std::fabs(r2) <= 1e-5f || std::fabs(r3) <= 1e-5f || std::fabs(r4) <= 1e-5f;
}

// Marker of a blank pixel in the index rasters.
constexpr float kBlankIndexValue = 3.0f;

// NDVI, GNDVI or NDRE of one pixel from the green, red, red edge and
// near-infrared reflectances: clamped to [-1, 1], 0 for NaN, the blank
// marker for a pixel without data.
inline float vegetationIndexOfPixel(RunIndex index, float r1, float r2, float r3, float r4)
{
    if (isBlankPixel(r1, r2, r3, r4))
        return kBlankIndexValue;
    const float other = index == RunIndex::Ndvi ? r2 : index == RunIndex::Gndvi ? r1 : r3;
    const float v = (r4 - other) / (r4 + other);
    if (std::isnan(v))
        return 0.0f;
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

enum class PixelKind { Blank, NonFinite, Valid };

struct CoverageThresholds {
    float ndviSoil = 0.0f;
    float ndviVeg = 0.0f;
    float gred = 0.0f;
    float rrvi = 0.0f;
};

// Fractional vegetation cover of one pixel (NaN unless kind is Valid).
inline float coverageOfPixel(float r1, float r2, float r3, float r4, const CoverageThresholds& t, PixelKind& kind)
{
    if (isBlankPixel(r1, r2, r3, r4)) {
        kind = PixelKind::Blank;
        return std::nanf("");
    }
    if (!std::isfinite(r1) || !std::isfinite(r2) || !std::isfinite(r3) || !std::isfinite(r4)) {
        kind = PixelKind::NonFinite;
        return std::nanf("");
    }
    kind = PixelKind::Valid;
    const float ndvi = (r4 - r2) / (r4 + r2);
    float c = (ndvi - t.ndviSoil) / (t.ndviVeg - t.ndviSoil);
    if (c < 0.0f || ndvi < 0.35f)
        c = 0.0f;
    else if (c > 1.0f)
        c = 1.0f;
    if (r3 / r2 < t.rrvi || r2 - r1 >= t.gred)
        c = 0.0f; // soil
    return c;
}

// Crop growth value of one sample: its NDVI when it is growing crop, else 0.
inline float cropGrowthOfSample(float nir, float red, float green, float ndviThreshold, float gredThreshold,
                                bool& valid, bool& crop)
{
    const float s = nir + red;
    valid = s != 0.0f;
    crop = false;
    if (!valid)
        return 0.0f;
    const float ndvi = (nir - red) / s;
    crop = ndvi > ndviThreshold && (red - green) < gredThreshold;
    return crop ? ndvi : 0.0f;
}

// The vegetation mask of the index worker: NDVI above its threshold and red
// minus green below the other.
inline bool isMaskVegetation(float g, float r, float n, float ndviThreshold, float gredThreshold)
{
    return (n - r) / (n + r) > ndviThreshold && gredThreshold > r - g;
}

} // namespace skyproc
