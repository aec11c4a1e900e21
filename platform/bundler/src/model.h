// The projection model of the contract (include/bundler/bundler.h), written
// once for doubles and for Ceres' automatic derivatives.
#pragma once

#include <ceres/rotation.h>

namespace bundler {

// f, cx, cy, aspect, skew, k1, k2, p1, p2, k3 of one camera row.
struct Intrinsics
{
    double v[10];
    bool distorted() const { return v[5] != 0 || v[6] != 0 || v[7] != 0 || v[8] != 0 || v[9] != 0; }
};

// pose = angle-axis of the world-to-camera rotation (3), then the centre (3).
// Writes the predicted (u, v) and the camera-frame depth p_z (negative in
// front of the camera).
template <typename T>
inline void Project(const Intrinsics& k, const T* pose, const T* point, T* uv, T* depth)
{
    const T d[3] = {point[0] - pose[3], point[1] - pose[4], point[2] - pose[5]};
    T p[3];
    ceres::AngleAxisRotatePoint(pose, d, p);
    T x = p[0] / p[2];
    T y = p[1] / p[2];
    if (k.distorted()) {
        const T r2 = x * x + y * y;
        const T radial = 1.0 + r2 * (k.v[5] + r2 * (k.v[6] + r2 * k.v[9]));
        const T xd = x * radial + 2.0 * k.v[7] * x * y + k.v[8] * (r2 + 2.0 * x * x);
        const T yd = y * radial + k.v[7] * (r2 + 2.0 * y * y) + 2.0 * k.v[8] * x * y;
        x = xd;
        y = yd;
    }
    uv[0] = k.v[1] - (k.v[0] * x + k.v[4] * y);
    uv[1] = k.v[2] - k.v[0] * k.v[3] * y;
    if (depth)
        *depth = p[2];
}

} // namespace bundler
