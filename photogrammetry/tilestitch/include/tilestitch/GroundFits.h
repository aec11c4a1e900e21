// The ground plane of a window's adjusted points and the 2D similarity
// between position lists.
#pragma once

#include "tilestitch/OrientRecords.h"

#include <cstdint>
#include <vector>

// Plane of folder + "/out_struction.txt": a near-horizontal RANSAC plane and
// a least-squares plane through its inliers, or the horizontal plane at the
// mean height of the 10 % to 30 % height quantiles. False, state unchanged,
// when the file holds no point.
TILESTITCH_EXPORT bool Fun_GroundPlaneFromStruction(CString folder, OrientState& state, uint32_t seed = 3);
// The points within 0.025 of the best plane tilted less than 4 degrees.
TILESTITCH_EXPORT void Fun_RansacPlanePoints(const std::vector<GroundPos>& points, std::vector<GroundPos>& inliers,
                                             uint32_t seed = 3);
// (-a, -b, 1, -c) of Z = a X + b Y + c; unchanged for fewer than three points.
TILESTITCH_EXPORT void Fun_FitPlaneLS(const std::vector<GroundPos>& points, float* plane);
// Unit normal and D of the plane through the first three points; returns the
// normal's length before normalising ((0, 0, 0, 0) and 1.1920929e-7 when the
// points are collinear).
TILESTITCH_EXPORT double Fun_PlaneFrom3Points(const std::vector<GroundPos>& points, double* plane);
TILESTITCH_EXPORT void Fun_PlaneDistances(const std::vector<GroundPos>& points, const double* plane,
                                          std::vector<double>& distances);
// Similarity from source onto target, paired by position (X, Y only): a
// source point s maps to mt + (R (s - ms) + (c, d)) / k, R = [[a, -b], [b, a]].
TILESTITCH_EXPORT void Fun_FitSimilarity2D(const std::vector<GroundPos>& target, const std::vector<GroundPos>& source,
                                           SimilarityFit& result);
