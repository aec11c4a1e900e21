// Point in ring with the on-ring case, and the exact sign of a 2x2
// determinant for integer-valued coordinates.
#pragma once

#include "PotreeTypes.h"

#include <vector>

namespace Potree {

// Sign (-1, 0, +1) of a*d - b*c, exact for integer values up to 2^53.
int exactDeterminantSign(double a, double b, double c, double d);

// 0 inside, 1 on the ring (edge or vertex), 2 outside. The ring is not
// closed implicitly: a closed ring repeats its first point at the end.
int pointInPolygon(const Vector3& p, const std::vector<Vector3>& ring);

} // namespace Potree
