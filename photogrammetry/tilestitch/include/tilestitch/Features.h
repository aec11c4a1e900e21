// SIFT features of one 8-bit image and matches between two feature sets, on
// the SIFT layer (platform/siftgpu). Each call makes and drops its own
// extractor and matcher.
#pragma once

#include "tilestitch/MatchFilters.h"
#include "tilestitch/Raster.h"

#include <vector>

// x, y (pixels of the buffer), scale, orientation.
struct GpuFeatureKey
{
    float x = 0, y = 0, scale = 0, orientation = 0;
};

// The features of one image: keys and 128 floats per key.
struct FeatureSet
{
    std::vector<GpuFeatureKey> keys;
    std::vector<float> descriptors;
    int count() const { return int(keys.size()); }
};

// channels 1, 3 or 4; another count extracts nothing (true, no features).
// False, output untouched, when the layer refuses its context.
TILESTITCH_EXPORT bool Fun_SiftGpuExtract(const uint8_t* pixels, const RasterWindow& window, int channels,
                                          FeatureSet& out);
// Pairs under distance 0.7, ratio 0.7 and mutual best; the list is cleared
// and refilled. False, list untouched, when the layer refuses its context.
TILESTITCH_EXPORT bool Fun_SiftGpuMatch(const FeatureSet& first, const FeatureSet& second,
                                        std::vector<DMpoint>& matches);
