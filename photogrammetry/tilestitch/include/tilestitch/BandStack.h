// Multispectral captures: band files of one exposure (<capture>_<band>.tif)
// registered to a base band and stacked into one 16-bit GeoTIFF per capture;
// NDVI, NDRE and NDWI images of stacked files.
#pragma once

#include "tilestitch/Raster.h"

#include <vector>

struct BandPassParams
{
    CString inputFolder, saveFolder;      // saveFolder ends with "/"
    int numberBegin = 0, numberEnd = 0;   // 1-based character positions of the capture number
    CString yawKey, pitchKey, rollKey;    // XMP element tags
    CString baseBand;                     // band tag, "0" for 710nm, 660nm, 555nm in that order
    CString beginPosition;                // first capture number
    double pixelScale = 1;
    double maxPitch = 0, maxRoll = 0, maxYaw = 0;
};

// One pass over the folder: false when no new file name appeared since the
// last pass, true otherwise (whether or not a stack was written).
TILESTITCH_EXPORT bool Fun_CombinMutiBandPass(ImageCatalogue& catalogue, const BandPassParams& p);
TILESTITCH_EXPORT void Fun_CombinOneCapture(std::vector<ImageInfor>& group, CString outputPath,
                                            const BandPassParams& p, double& previousYaw);
TILESTITCH_EXPORT void Fun_RegisterCaptureBands(std::vector<ImageInfor>& group, int baseIndex, CString outputPath,
                                                const BandPassParams& p, double& previousYaw);
// The first two rows of the transform from the second band's pixels to the
// first's; false, and the identity, when the pair yields none.
struct FeatureSet;
TILESTITCH_EXPORT bool Fun_BandPairTransform(const FeatureSet& first, const FeatureSet& second,
                                             std::vector<double>& transform);
// Band transform k = product of the pair transforms towards the base band.
TILESTITCH_EXPORT void ChainBandTransforms(const std::vector<std::vector<double>>& pairs,
                                           std::vector<std::vector<double>>& bands, int bandCount, int basePlusOne);
TILESTITCH_EXPORT bool WriteBandStack(std::vector<ImageInfor>& group, const std::vector<std::vector<double>>& transforms,
                                      int W, int H, double s, CString outputPath, const BandPassParams& p,
                                      int baseIndex);
// The capture name of a path: file name up to its last "_".
TILESTITCH_EXPORT CString CaptureNameOfPath(const CString& path);

// Index images: kind 1 NDVI (RED, NIR), 2 NDRE (RED EDGE, NIR), 3 NDWI (NIR,
// GREEN). False when the run stopped at an image without the two bands.
TILESTITCH_EXPORT bool Fun_IndexImageFolder(CString inputFolder, CString saveFolder, int kind);
// (second - first) / (second + first) in single precision; NaN where both are 0.
TILESTITCH_EXPORT bool WriteIndexImage(CString path, const std::vector<uint16_t>& second,
                                       const std::vector<uint16_t>& first, int width, int height);
