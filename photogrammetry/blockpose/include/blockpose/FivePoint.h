// Relative pose of an image pair: five-point essential matrices (Groebner
// elimination, action matrix) under RANSAC, split into R and t by a majority
// of points in front of both cameras.
#pragma once

#include "blockpose/BlockposeExport.h"

#include <cstdint>

// n pixel points of camera 1 and of camera 2 (about the principal point),
// calibration matrices K1, K2, inlier threshold in pixels. On success R and t
// place camera 2 = [R | t] against camera 1 = [I | 0] (x_cam2 = R X + t, |t| =
// 1) and the result is the inlier count of the chosen hypothesis. With fewer
// than five inliers, or no split into R and t, the result is 0 and R, t are
// the identity and zero. Draws come from std::mt19937 seeded with `seed`.
BLOCKPOSE_EXPORT int estimate_pose_ransac(int n, const double* points1, const double* points2, const double* K1,
                                          const double* K2, double threshold, double* R, double* t,
                                          uint32_t seed = 1);

// The split of E: 1 with R and t written, 0 when no configuration puts most
// points in front of (or most behind) both cameras.
BLOCKPOSE_EXPORT int find_extrinsics(const double* E, int n, const double* normalised1, const double* normalised2,
                                     double* R, double* t);

// Steps of the minimal solver, exposed for tests.
// Four 9-vectors spanning the null space of five normalised pairs.
BLOCKPOSE_EXPORT void essential_nullspace(const double* n1, const double* n2, double* X, double* Y, double* Z,
                                          double* W);
// Ten cubic constraints over the twenty monomials (x^3 ... 1), 10 x 20.
BLOCKPOSE_EXPORT void essential_constraints(const double* X, const double* Y, const double* Z, const double* W,
                                            double* C);
// Gauss-Jordan without pivoting of C to [I | B]; writes B (10 x 10).
BLOCKPOSE_EXPORT void reduce_constraints(double* C, double* B);
// Multiplication by x on (x^2, xy, y^2, xz, yz, z^2, x, y, z, 1).
BLOCKPOSE_EXPORT void action_matrix(const double* B, double* A);
// Up to ten essential matrices (E22 = 1); returns their count.
BLOCKPOSE_EXPORT int essential_hypotheses(const double* A, const double* X, const double* Y, const double* Z,
                                          const double* W, double* E);
// Inliers of F (symmetric epipolar distance below thresholdSquared) and the
// score sum of log(1 + s^2 / T).
BLOCKPOSE_EXPORT int score_fundamental(int n, const double* points1, const double* points2, double thresholdSquared,
                                       const double* F, double* score);
