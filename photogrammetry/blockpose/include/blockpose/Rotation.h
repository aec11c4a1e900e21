// Rotation conversions of the orientation core (quaternions are (w, x, y, z))
// and the classical two-ray space intersection.
#pragma once

#include "blockpose/BlockposeExport.h"

struct PointQFJH;

// R = rotation of q, scaled by 2 / |q|^2 (exactly 2 for a unit q).
BLOCKPOSE_EXPORT void QuaternionToRotation(const double* q, double* R);
// The inverse, trace first, in single precision (about seven digits).
BLOCKPOSE_EXPORT void QuaternionFromRotation(const double* R, double* q);
// R = Rx(b) Ry(-a) Rz(c) for the image records' angles (a, b, c) in their
// stored order (phi, omega, kappa), radians.
BLOCKPOSE_EXPORT void RotationFromAngles(double* R, double a, double b, double c);
// q's rotation re-expressed through the three angles it gives.
BLOCKPOSE_EXPORT void RotationViaAngles(const double* q, double* R);
// Largest-of-four conversion in double precision (the adjustments' form).
BLOCKPOSE_EXPORT void RotationToQuaternion(const double* R, double* q);

// Intersects the two image rays of one point (image x, y and focal length in
// one unit, projection centres, attitude angles) and writes the object point
// into both records. Only the first ray's scale is used.
BLOCKPOSE_EXPORT void IntersectTwoRays(PointQFJH& first, PointQFJH& second);

namespace blockpose {

// The quaternion of R, single precision: the trace branch when the trace is
// above traceLimit (0 here, -1 in Tilestitch's form), else the branch of the
// largest diagonal element.
BLOCKPOSE_EXPORT void QuaternionFromRotationAbove(const double* R, double* q, float traceLimit);

// The camera-row quaternion of an image with angles phi, omega, kappa
// (radians): qz(-kappa) qy(-phi) qx(omega), Hamilton products.
BLOCKPOSE_EXPORT void QuaternionFromAngles(double phi, double omega, double kappa, double* q);

} // namespace blockpose
