/*
 * Converts rotations between quaternions (w, x, y, z), row-major 3 x 3 matrices and three angles,
 * and intersects a pair of image rays. RotationViaAngles chains QuaternionToRotation and
 * RotationFromAngles to change the axis convention, and IntersectTwoRays turns its rays with
 * RotationFromAngles. Results go into storage the caller owns, and no state is kept between calls.
 */
#include "blockpose/Rotation.h"

#include "blockpose/Records.h"

#include <cmath>

void QuaternionToRotation(const double* q, double* R)
{
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double e = w * w + x * x + y * y + z * z;
    // Dividing by the squared length lets q have any nonzero length: (2, 0, 0, 0) gives e = 4, s =
    // 0.5 and the identity.
    const double s = e == 1.0 ? 2.0 : 2.0 / e;
    R[0] = 1 - s * (y * y + z * z);
    R[1] = s * (x * y - w * z);
    R[2] = s * (x * z + w * y);
    R[3] = s * (x * y + w * z);
    R[4] = 1 - s * (x * x + z * z);
    R[5] = s * (y * z - w * x);
    R[6] = s * (x * z - w * y);
    R[7] = s * (y * z + w * x);
    R[8] = 1 - s * (x * x + y * y);
}

void QuaternionFromRotation(const double* R, double* q) { blockpose::QuaternionFromRotationAbove(R, q, 0.0f); }

namespace blockpose {

// The arithmetic is in float, so q carries single precision although it is stored as double. A
// higher traceLimit sends more matrices to the branches that start from the largest diagonal
// entry.
void QuaternionFromRotationAbove(const double* R, double* q, float traceLimit)
{
    const float t = float(R[0] + R[4] + R[8]);
    float w, x, y, z;
    if (t > traceLimit) {
        const float s = std::sqrt(t + 1.0f);
        const float k = 0.5f / s;
        w = 0.25f / k;
        x = float((R[7] - R[5]) * k);
        y = float((R[2] - R[6]) * k);
        z = float((R[3] - R[1]) * k);
    } else if (R[0] > R[4] && R[0] > R[8]) {
        // S is four times the component found first, here x. A half turn about x has the diagonal
        // 1, -1, -1, so the root is 2, S is 4 and x is 1.
        const float S = 2.0f * std::sqrt(float(1.0 + R[0] - R[4] - R[8]));
        w = float((R[7] - R[5]) / S);
        x = 0.25f * S;
        y = float((R[1] + R[3]) / S);
        z = float((R[2] + R[6]) / S);
    } else if (R[4] > R[8]) {
        const float S = 2.0f * std::sqrt(float(1.0 + R[4] - R[0] - R[8]));
        w = float((R[2] - R[6]) / S);
        x = float((R[1] + R[3]) / S);
        y = 0.25f * S;
        z = float((R[5] + R[7]) / S);
    } else {
        const float S = 2.0f * std::sqrt(float(1.0 + R[8] - R[0] - R[4]));
        w = float((R[3] - R[1]) / S);
        x = float((R[2] + R[6]) / S);
        y = float((R[5] + R[7]) / S);
        z = 0.25f * S;
    }
    q[0] = w;
    q[1] = x;
    q[2] = y;
    q[3] = z;
}

} // namespace blockpose

void RotationFromAngles(double* R, double a, double b, double c)
{
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double cc = std::cos(c), sc = std::sin(c);
    R[0] = cc * ca;
    R[1] = -sc * ca;
    R[2] = -sa;
    R[3] = cb * sc - sb * sa * cc;
    R[4] = sb * sa * sc + cb * cc;
    R[5] = -sb * ca;
    R[6] = cb * sa * cc + sb * sc;
    R[7] = sb * cc - cb * sa * sc;
    R[8] = cb * ca;
}

// For M[8] > 0 the result is M transposed with entries 2, 5, 6 and 7 negated, since the angles are
// read in one convention and rebuilt in another. asin and atan keep a and b within a quarter turn.
void RotationViaAngles(const double* q, double* R)
{
    double M[9];
    QuaternionToRotation(q, M);
    const double a = std::asin(M[6]);
    const double b = std::atan(M[7] / M[8]);
    const double c = std::atan2(-M[3], M[0]);
    RotationFromAngles(R, a, b, c);
}

void RotationToQuaternion(const double* r, double* q)
{
    // For a rotation each t[i] is four times a squared component and the four sum to 4, so the
    // largest is at least 1 and dividing by it is stable.
    const double t[4] = {1 + r[0] + r[4] + r[8], 1 + r[0] - r[4] - r[8], 1 - r[0] + r[4] - r[8],
                         1 - r[0] - r[4] + r[8]};
    int k = 0;
    for (int i = 1; i < 4; ++i)
        if (t[i] > t[k])
            k = i;
    double u[4];
    switch (k) {
    case 0: u[0] = t[0], u[1] = r[7] - r[5], u[2] = r[2] - r[6], u[3] = r[3] - r[1]; break;
    case 1: u[0] = r[7] - r[5], u[1] = t[1], u[2] = r[1] + r[3], u[3] = r[2] + r[6]; break;
    case 2: u[0] = r[2] - r[6], u[1] = r[1] + r[3], u[2] = t[2], u[3] = r[5] + r[7]; break;
    default: u[0] = r[3] - r[1], u[1] = r[2] + r[6], u[2] = r[5] + r[7], u[3] = t[3]; break;
    }
    const double s = std::sqrt(0.25 / t[k]);
    for (int i = 0; i < 4; ++i)
        q[i] = u[i] * s;
}

void IntersectTwoRays(PointQFJH& p1, PointQFJH& p2)
{
    double R1[9], R2[9];
    RotationFromAngles(R1, p1.phi, p1.omega, p1.kappa);
    RotationFromAngles(R2, p2.phi, p2.omega, p2.kappa);
    const double a1[3] = {p1.x, p1.y, -p1.focalLength}, a2[3] = {p2.x, p2.y, -p2.focalLength};
    double r1[3], r2[3];
    for (int i = 0; i < 3; ++i) {
        r1[i] = R1[i * 3] * a1[0] + R1[i * 3 + 1] * a1[1] + R1[i * 3 + 2] * a1[2];
        r2[i] = R2[i * 3] * a2[0] + R2[i * 3 + 1] * a2[1] + R2[i * 3 + 2] * a2[2];
    }
    const double dX = p2.Xs - p1.Xs, dY = p2.Ys - p1.Ys, dZ = p2.Zs - p1.Zs;
    // N is the length factor of the first ray, from the two rays' equations in Z and in the larger
    // of the X and Y base components. With dX = 10, dZ = 0, r1 = (0.5, 0, -1) and r2 = (-0.5, 0,
    // -1), N is -10 / -1 = 10. The rays must not be parallel in that plane.
    const double N = std::fabs(dX) > std::fabs(dY) ? (dX * r2[2] - dZ * r2[0]) / (r1[0] * r2[2] - r2[0] * r1[2])
                                                   : (dY * r2[2] - dZ * r2[1]) / (r1[1] * r2[2] - r2[1] * r1[2]);
    const double X = p1.Xs + N * r1[0], Y = p1.Ys + N * r1[1], Z = p1.Zs + N * r1[2];
    p1.X = p2.X = X;
    p1.Y = p2.Y = Y;
    p1.Z = p2.Z = Z;
}

namespace blockpose {

namespace {

void hamilton(const double* a, const double* b, double* out)
{
    const double r[4] = {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                         a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                         a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                         a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}

} // namespace

// Builds the rotation whose angles RotationViaAngles reads back as a = phi, b = omega and c =
// kappa, while phi and omega stay within a quarter turn. The order matters: qx acts first, then
// qy, then qz.
void QuaternionFromAngles(double phi, double omega, double kappa, double* q)
{
    const double qz[4] = {std::cos(-kappa / 2), 0, 0, std::sin(-kappa / 2)};
    const double qy[4] = {std::cos(-phi / 2), 0, std::sin(-phi / 2), 0};
    const double qx[4] = {std::cos(omega / 2), std::sin(omega / 2), 0, 0};
    double t[4];
    hamilton(qz, qy, t);
    hamilton(t, qx, q);
}

} // namespace blockpose
