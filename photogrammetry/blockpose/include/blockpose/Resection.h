// Resection of a further image: a 3 x 4 projection matrix by RANSAC from
// world-to-pixel correspondences, and the Levenberg-Marquardt refinement of
// one camera with adaptive outlier removal.
#pragma once

#include "blockpose/BlockposeExport.h"
#include "blockpose/CameraParam.h"

#include <cminpack-1/cminpack.h>

#include <cstdint>
#include <vector>

// n world points (X, Y, Z) and pixel points (x, y) about the principal point;
// 4096 samples of eight. P: row-major 3 x 4 with P[11] = 1; a world point maps
// to x = -(P X)_0 / (P X)_2, y = -(P X)_1 / (P X)_2. error: RMS reprojection
// of the final P over the inliers. Returns the best sample's inlier count, or
// -1 (no sample of eight distinct pixel points, or fewer than six inliers).
BLOCKPOSE_EXPORT int find_projection_3x4_ransac(int n, const double* points3d, const double* points2d, double* P,
                                                double threshold, double* error, uint32_t seed = 2);
// Levenberg-Marquardt on P's first eleven elements (tolerance 1e-5).
BLOCKPOSE_EXPORT void RefineProjection(int n, const double* points3d, const double* points2d, const double* Pin,
                                       double* Pout);

// MINPACK lmdif with ftol = xtol = tolerance, gtol 0, 200 (n + 1) calls,
// epsfcn 0, mode 1, factor 100, nprint 1; prints the termination reason.
// Refuses with a message when m < n.
BLOCKPOSE_EXPORT void lmdif_driver(cminpack_func_mn fcn, void* data, int m, int n, double* x, double tolerance);

// R_new = exp([w]x) R.
BLOCKPOSE_EXPORT void apply_rotation_increment(const double* R, const double* w, double* Rnew);
// Pixel point about the principal point of world point X for a camera whose
// position is its centre: x = -f p_x / p_z with p = R (X - C), times the
// radial factor 1 + k1 r2 + k2 r2^2 (r2 = (x^2 + y^2) / f^2).
BLOCKPOSE_EXPORT void project_point(const CameraParam& camera, const double* X, double* x);

// Refines the camera (its position read as the centre) against n world and
// pixel points: pose only (adjust_focal 0), with the focal length, and with
// the two radial terms as well. Distortion is estimated only together with
// the focal length; estimate_distortion alone is ignored.
BLOCKPOSE_EXPORT void camera_refine(int n, const double* points3d, const double* points2d, CameraParam& camera,
                                    int adjust_focal, int estimate_distortion);
// The same, with the two switches independent (Tilestitch's form).
BLOCKPOSE_EXPORT void camera_refine_switches(int n, const double* points3d, const double* points2d,
                                             CameraParam& camera, int adjust_focal, int estimate_distortion);

// Refinement with outlier removal at 2.4 times the 95 % error, clamped to
// [min_threshold, max_threshold]; repeats until nothing is removed. ids may
// be null. Returns the positions of the kept correspondences, ascending.
BLOCKPOSE_EXPORT std::vector<int> RefineCameraParameters(int n, const double* points3d, const double* points2d,
                                                         const int* ids, CameraParam& camera, double min_threshold,
                                                         double max_threshold);
