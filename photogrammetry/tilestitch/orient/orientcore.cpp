/*
 * Forwards rotation and projection calls to the underlying solvers, adding a fixed argument to the
 * first and a minimum point count to the second.
 */
#include "tilestitch/OrientCore.h"

#include "blockpose/CText.h"
#include "blockpose/Rotation.h"

namespace tilestitch {

void RotationToQuaternion(const double* R, double* q) { blockpose::QuaternionFromRotationAbove(R, q, -1.0f); }

int find_projection_3x4_ransac(int n, const double* points3d, const double* points2d, double* P, double threshold,
                               double* error)
{
    // Eleven unknowns at two equations per point need six points; on -1, P and error stay
    // unwritten.
    if (n < 6) {
        blockpose::CPrint("[find_projection_3x4_ransac] Error: need at least 6 points!\n");
        return -1;
    }
    // The leading :: selects the global function; without it this wrapper would call itself.
    return ::find_projection_3x4_ransac(n, points3d, points2d, P, threshold, error);
}

} // namespace tilestitch
