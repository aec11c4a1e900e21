// Window orientation of Tilestitch: resection of a new image, bundle runs
// through the adjuster's exchange files, and the drivers that orient the
// first three images and then every further image against the two before
// it, ending in per-image homographies from pixels to the ground.
//
// Observation lists: one per window image, sorted by point name. Failure
// texts as the drivers give them: "no_point"; first window "11".."14",
// later windows "21".."24", each followed by the failing stage's text.
#pragma once

#include "tilestitch/OrientRecords.h"

#include "blockpose/CameraParam.h"

#include <vector>

using ObsLists = std::vector<std::vector<TiePointObs>>;

// One consecutive pair of a window.
struct ImagePairMatch
{
    int first = 0, second = 0;
    int count = 0;
    int a = -1, b = -1;
    double inlierRatio = 0, ransacError = 0;
    CString firstText, secondText;
    std::vector<int> firstPositions, secondPositions;
};

// Pairs (n, n + 1) of a window by common point names.
TILESTITCH_EXPORT std::vector<ImagePairMatch> Fun_BuildWindowPairs(const ObsLists& window);

// Resection of pair.second on the object points of pair.first ("1" fewer
// than 8 usable points, "2" inlier ratio below 0.3, "4" too few intersections).
TILESTITCH_EXPORT bool Fun_ResectImage(ObsLists& tracks, ImagePairMatch& pair, CString folder, CString& status);
TILESTITCH_EXPORT void Fun_DecomposeProjection(double* P, double* K, double* R, double* t);

// Bundle runs (up to ten adjuster calls with error-point removal); status
// "1" adjuster failure, "2" final RMS above 10.
TILESTITCH_EXPORT bool Fun_BundleAdjust(ObsLists& tracks, CString folder, CString& status);
TILESTITCH_EXPORT bool Fun_BundleAdjustMode(ObsLists& tracks, CString folder, int mode, CString& status);

TILESTITCH_EXPORT bool Fun_InitialPairPose(ObsLists& window, const ImagePairMatch& pair, CString folder,
                                           CString& error);
TILESTITCH_EXPORT bool Fun_FitModelToGround(const std::vector<GroundPos>& ground,
                                            const std::vector<GroundPos>& modelCentres, SimilarityFit& fit,
                                            CString& error);
TILESTITCH_EXPORT bool Fun_CheckWindowTransform(const double* imageSize, const std::vector<double>& planeHomographies,
                                                const double* previousTransform, const double* newTransform,
                                                double* correction, CString& error);
// The quaternion an observation stores for a world-to-camera rotation R:
// that of R^T with its z negated.
TILESTITCH_EXPORT void Fun_StoredQuaternion(const double* R, double* q);
// The model-to-ground transform of a similarity fit (3 x 3, row-major).
TILESTITCH_EXPORT void Fun_SimilarityMatrix(const SimilarityFit& fit, double* M);
// Plane homography of an oriented image (pixel column, row from the bottom,
// 1 to the model plane); false when the image has no pose.
TILESTITCH_EXPORT bool Fun_ImagePlaneHomography(const std::vector<TiePointObs>& image, const OrientState& state,
                                                double* G);

// The drivers. On failure the model centre and plane homography lists are
// left as they were before the call, so that they stay in step with the
// caller's ground positions when it drops the failed image.
TILESTITCH_EXPORT bool Fun_OrientFirstWindow(ObsLists& window, std::vector<double>& groundHomographies,
                                             std::vector<double>& planeHomographies,
                                             const std::vector<GroundPos>& groundPositions,
                                             std::vector<GroundPos>& modelCentres, OrientState& state,
                                             CString folder, CString& error);
TILESTITCH_EXPORT bool Fun_OrientNextWindow(ObsLists& window, std::vector<double>& groundHomographies,
                                            std::vector<double>& planeHomographies,
                                            const std::vector<GroundPos>& groundPositions,
                                            std::vector<GroundPos>& modelCentres, OrientState& state, CString folder,
                                            CString& error);
