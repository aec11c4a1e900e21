// Geometric filters of GPU match lists: pairs that agree with one
// fundamental matrix (RANSAC over eight-point samples, Levenberg-Marquardt),
// and the projective transform between two images (RANSAC over four-point
// samples, least squares).
#pragma once

#include "tilestitch/TilestitchExport.h"

#include <cstdint>
#include <vector>

// One matched point pair: (x1, y1) in the first image, (x2, y2) in the second.
struct TILESTITCH_EXPORT DMpoint
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t scale1 = 0, scale2 = 0;
    double aux1 = 0, aux2 = 0, aux3 = 0, aux4 = 0;
};

class TILESTITCH_EXPORT Keypoint
{
public:
    Keypoint(float x, float y) : x(x), y(y) {}
    virtual ~Keypoint();
    virtual const unsigned char* Descriptor() const { return nullptr; }

    float x = 0, y = 0;
    unsigned char r = 0, g = 0, b = 0;
    int extra = -1, track = -1;
};

struct TILESTITCH_EXPORT KeyIndexPair
{
    int first = 0, second = 0;
};

class TILESTITCH_EXPORT CFunGetMatrix
{
public:
    // Keeps the pairs whose symmetric epipolar distance (squared pixels) to
    // the refined fundamental matrix is below 9, in their order. Fewer than
    // 20 pairs, or no fundamental matrix, leave the list empty.
    void Fun_GetFMatrix(std::vector<DMpoint>& matches);
    // The 3 x 3 transform (row-major) from second-image to first-image
    // coordinates, fitted on the F-matrix inliers within 6 pixels. False, and
    // the identity, when it cannot be estimated. The list is not changed.
    bool Fun_GetMatrix_3_3(std::vector<DMpoint>& matches, double* transform);
};

// The filters' steps, for tests and the band combination.
namespace tilestitch {

// Inlier positions of the pairs under the fundamental matrix written to F
// (residual below threshold); empty, F the identity, when none is found.
TILESTITCH_EXPORT std::vector<int> Fun_FMatrixInliers(const std::vector<Keypoint>& first,
                                                      const std::vector<Keypoint>& second,
                                                      const std::vector<KeyIndexPair>& pairs, double threshold,
                                                      double* F, uint32_t seed = 5);
// r^T F l)^2 (1 / (a0^2 + a1^2) + 1 / (b0^2 + b1^2)), a = F l, b = F^T r.
TILESTITCH_EXPORT double fmatrix_residual(const double* F, const double* r, const double* l);
// Inlier positions of the homography (first to second image) written to H
// (distance at most threshold); empty, H the identity, with fewer than four
// pairs.
TILESTITCH_EXPORT std::vector<int> Fun_EstimateHomography(const std::vector<Keypoint>& first,
                                                          const std::vector<Keypoint>& second,
                                                          const std::vector<KeyIndexPair>& pairs, double threshold,
                                                          double* H, uint32_t seed = 6);

} // namespace tilestitch
