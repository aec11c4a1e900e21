// The lens model's resampling, shared by the correction runs.
#pragma once

#include "fastpair/CorrePhoto.h"

namespace fastpair {

// Coordinate modes of the resampling: unit and origin of the positions, and
// whether the principal point moves to the output's centre.
enum class LensMode {
    LengthMoved,
    LengthKept,
    LowerLeftMoved,
    LowerLeftKept,
    UpperLeftMoved,
    UpperLeftKept,
    CentreMoved,
    CentreKept,
};

// Displacement (dx, dy) of a position relative to the principal point.
void Displacement(const CCorrePhoto& p, double x, double y, double& dx, double& dy);

// Resamples the reader's pData into `out` (same size and row length);
// `inverse` inverts the model per pixel, else applies it forward. Pixels
// whose source falls outside are left as they are.
bool Resample(CCorrePhoto& p, const CImageReadPyramid& reader, unsigned char* out, LensMode mode, bool inverse);

} // namespace fastpair
