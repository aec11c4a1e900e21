// Thematic colour ramp: twelve classes between thirteen breaks, six schemes.
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QList>

#include <cstdint>

namespace skyproc {

// Class c (0..11) holds breaks[c] <= v < breaks[c+1]; class 11 also v == breaks[12].
// Writes the colour of the matching class in scheme 0..5; writes nothing when
// breaks does not hold 13 values, no class matches (NaN included) or the
// scheme is out of range.
SKYPROC_EXPORT void getThematicColor(const QList<double>& breaks, unsigned scheme, float value,
                                     uint8_t& red, uint8_t& green, uint8_t& blue);

// A ramp's 13 breaks in an array, for loops over every pixel of an image.
struct ThematicRamp {
    double breaks[13];
    bool valid = false;
    bool ascending = false; // no break below the one before it
    // For single-precision values v: breaks[i] <= v exactly when atLeast[i]
    // <= v (the least float not below the break), v <= breaks[12] exactly
    // when v <= atMost12 (the greatest float not above it).
    float atLeast[13];
    float atMost12 = 0.0f;
    explicit ThematicRamp(const QList<double>& list);
};

// The colours getThematicColor() gives a row of values, as RGB triplets;
// the blank marker 3.0 (and a value no class takes) paints (255, 250, 250).
SKYPROC_EXPORT void paintThematicRow(const ThematicRamp& ramp, unsigned scheme, const float* values, int count,
                                     uint8_t* rgb);

// getThematicColor() over a ramp made once.
SKYPROC_EXPORT void getThematicColor(const ThematicRamp& ramp, unsigned scheme, float value,
                                     uint8_t& red, uint8_t& green, uint8_t& blue);

// The colour of class 0..11 in scheme 0..5 as 0xRRGGBB; 0 when out of range.
SKYPROC_EXPORT uint32_t thematicClassColor(int cls, unsigned scheme);

// Fixed breaks of the vegetation products, -1 .. 1.
SKYPROC_EXPORT QList<double> vegetationClassBreaks();

} // namespace skyproc
