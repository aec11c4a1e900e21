// SIFT features on the processor for the pair matching of CShowmatch:
// difference-of-Gaussian extrema of 2 octaves of a doubled image, sub-pixel
// interpolation, edge rejection, orientations from 36-bin histograms (peaks
// of at least 0.9 of the highest) and 4 x 4 x 8 gradient descriptors with
// whole values 0..255. Features come back sorted by decreasing scale.
#pragma once

#include "fastpair/FastpairExport.h"

#include <cstddef>

// One feature. `workData` belongs to the detector or to the kd-tree search
// while they run and is null in every record they hand back.
struct FASTPAIR_EXPORT SiftFeature
{
    double x = 0.0;             // column in the input image
    double y = 0.0;             // row
    double scale = 0.0;         // Gaussian sigma in input pixels
    double orientation = 0.0;   // radians, -pi <= value < pi
    int descrLength = 0;        // 128
    double descr[128] = {};
    void* workData = nullptr;
};

// Detects the features of an 8-bit image of 1 or 3 interleaved channels
// (three are taken as R, G, B), rows `stride` bytes apart, with 3 intervals
// per octave, sigma 1.6, contrast 0.03, curvature ratio 10, the image
// doubled, descriptors of 4 x 4 cells of 8 bins. `*features` receives an
// array allocated with the C allocator (free() it), null when there is no
// feature; returns the count. An image without pixels or with another
// channel count gives 0.
FASTPAIR_EXPORT int DetectSiftFeatures(const unsigned char* pixels, int width, int height, int channels,
                                       size_t stride, SiftFeature** features);
// The same with every parameter given; cells x cells x bins must not
// exceed 128 (else 0 features).
FASTPAIR_EXPORT int DetectSiftFeaturesParam(const unsigned char* pixels, int width, int height, int channels,
                                            size_t stride, SiftFeature** features, int intervals, double sigma,
                                            double contrastThreshold, int curvatureRatio, int doubleImage,
                                            int descrWidth, int descrBins);

// Squared Euclidean distance of the two descriptors; the largest double
// when their lengths differ.
FASTPAIR_EXPORT double FeatureDescrDistSq(const SiftFeature& a, const SiftFeature& b);
