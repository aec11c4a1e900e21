// The outlines of the plot symbols, from their control points in the
// plane of longitude and latitude. Callers pass points without
// consecutive repeats (withoutRepeats).
#pragma once

#include "PlotMath.h"

namespace sketchpad {

// Straight arrow: constant body width, broad head; k = arrow length / head length.
Points2 straightArrowTwoPoint(const Points2& p, float k);
Points2 straightArrowPath(const Points2& p, float k);
// Diagonal arrow: tapering body, small head.
Points2 diagonalArrowTwoPoint(const Points2& p, float k);
Points2 diagonalArrowPath(const Points2& p, float k);
// Either outline by the number of points (2, or 3 and more).
Points2 straightArrowOutline(const Points2& p, float k);
Points2 diagonalArrowOutline(const Points2& p, float k);

// Double arrow on the base P0, P1 with tips P2 (arm from P1) and P3.
Points2 doubleArrowOutline(const Points2& p);
// Gathering area between the first and the last point.
Points2 gatherOutline(const Points2& p);
// Lune: an arc from P0 to P1 through P2, closed by the chord.
Points2 luneOutline(const Points2& p);
// Search tracks: the track first, then two barbs a leg.
Lines2 parallelTrack(const Points2& p);
Lines2 sectorTrack(const Points2& p);

} // namespace sketchpad
