// Tilestitch's names and forms of the orientation core's routines (the
// routines themselves are Blockpose's core, built into Tilestitch). Where
// Tilestitch's form differs it is a named variant here.
#pragma once

#include "tilestitch/TilestitchExport.h"

#include "blockpose/FivePoint.h"
#include "blockpose/Matrix.h"
#include "blockpose/Resection.h"
#include "blockpose/TwoView.h"

namespace tilestitch {

// Trace branch when 1 + trace > 0, else the largest diagonal element's, with
// single-precision square roots (Blockpose's adjustments use the
// largest-of-four form in double, ::RotationToQuaternion).
TILESTITCH_EXPORT void RotationToQuaternion(const double* R, double* q);

// 3 x 3 only.
inline void matrix_invert(const double* A, double* Ainv) { ::matrix_invert(3, A, Ainv); }

// The refinement switches are independent: switch 1 the focal length,
// switch 2 the two radial terms.
inline void camera_refine(int n, const double* points3d, const double* points2d, CameraParam& camera, int switch1,
                          int switch2)
{
    camera_refine_switches(n, points3d, points2d, camera, switch1, switch2);
}

// Refuses fewer than six points with a message.
TILESTITCH_EXPORT int find_projection_3x4_ransac(int n, const double* points3d, const double* points2d, double* P,
                                                 double threshold, double* error);

inline void matrix_transpose_product(int n, const double* A, const double* B, double* C)
{
    matrix_transpose_product3(n, A, B, C);
}

} // namespace tilestitch

inline void Fun_ProjectWithCamera(const CameraParam& camera, const double* X, double* x) { project_point(camera, X, x); }

inline void Fun_TriangulateTwoViews(const double* p, const double* q, const CameraParam& cam1,
                                    const CameraParam& cam2, double* error, double* X)
{
    TriangulateTwoViews(X, p, q, cam1, cam2, error);
}

inline int Fun_FivePointPoseRansac(int n, const double* points1, const double* points2, const double* K1,
                                   const double* K2, double threshold, double* R, double* t)
{
    return estimate_pose_ransac(n, points1, points2, K1, K2, threshold, R, t);
}
