// Two-view geometry of the orientation core: ray angles, triangulation,
// projection matrix decomposition and the robust least-squares fits.
#pragma once

#include "blockpose/BlockposeExport.h"
#include "blockpose/CameraParam.h"

#include <vector>

struct Struction;

// Angle in radians between the viewing rays of pixel points p (camera 1) and
// q (camera 2), measured from the principal point; in
// [acos(0.99999999), acos(-0.99999999)].
BLOCKPOSE_EXPORT double AngleBetweenRays(const double* p, const double* q, const CameraParam& cam1,
                                         const CameraParam& cam2);
// World point X from pixel points p and q; the cameras' positions are read as
// translations (x_cam = R X + t). error: RMS reprojection difference in pixels.
BLOCKPOSE_EXPORT void TriangulateTwoViews(double* X, const double* p, const double* q, const CameraParam& cam1,
                                          const CameraParam& cam2, double* error);
// Normalised points u1, u2 (u = (R X + t)_x / (R X + t)_z) to X; linear
// estimate then Levenberg-Marquardt. error (may be null): sum of the four
// squared differences.
BLOCKPOSE_EXPORT void triangulate_pair(double* X, const double* u1, const double* u2, const double* R1,
                                       const double* t1, const double* R2, const double* t2, double* error);
// [R | t] = K^-1 P after the sign fixes of K's diagonal; P and K may change.
BLOCKPOSE_EXPORT void DecomposeProjection(double* P, double* K, double* R, double* t);

// Robust 3 x 4 projection (P[11] = 1) from n >= 6 world and pixel points; the
// pixel point of X is x = -(P X)_0 / (P X)_2, y = -(P X)_1 / (P X)_2.
BLOCKPOSE_EXPORT void FitProjectionRobust(int n, const double* points3d, const double* points2d, double* P);
// FitProjectionRobust of a RANSAC sample of eight correspondences, its
// least-squares solves made by SmallLeastSquares: the same matrix to
// rounding, several times faster (the resection fits 4096 samples an image).
BLOCKPOSE_EXPORT void FitProjectionSample(const double* points3d, const double* points2d, double* P);
// Robust plane of Z = a X + b Y + c through the points, as (-a, -b, 1, -c);
// (0, 0, 0, 0) for fewer than three points.
BLOCKPOSE_EXPORT void FitPlaneRobust(const std::vector<Struction>& points, float* plane);

namespace blockpose {

// The re-weighting rule shared by the robust fits: M equations of U unknowns
// (A row-major, b), at most five solves; weights of equations beyond two
// spreads fall to exp(-(|e| / sigma)^k)^0.05 (k = 4.4, from the fourth solve
// 3.0), plus floors[i]. weightedSpread: the spread and test values come from
// the weighted residuals (projection fit) or from the plain ones (plane and
// affine fits). x starts at 0 and keeps the last solve.
// The least-squares solution dgelsy_driver gives (to rounding) of a small
// system (A row-major M x U, U <= M, M <= kSmallRows, U <= kSmallColumns),
// by Householder QR with column pivoting in place of LAPACK's calls.
constexpr int kSmallRows = 16;
constexpr int kSmallColumns = 11;
BLOCKPOSE_EXPORT void SmallLeastSquares(const double* A, const double* b, int M, int U, double* x);

BLOCKPOSE_EXPORT void RobustLeastSquares(const std::vector<double>& A, const std::vector<double>& b, int M, int U,
                                         bool weightedSpread, const std::vector<double>& floors, double* x);

} // namespace blockpose
