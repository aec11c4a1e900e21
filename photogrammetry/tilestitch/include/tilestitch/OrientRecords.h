// Records of Tilestitch's window orientation: observations, named positions,
// the orientation state, similarity fits and the adjuster's error rows.
#pragma once

#include "tilestitch/TilestitchExport.h"

#include "blockpose/Records.h"
#include "compat/cstring.h"

#include <cstdint>
#include <vector>

// One observation of a tie point in one image of a window.
struct TILESTITCH_EXPORT TiePointObs
{
    CString imageName;
    CString pointName;             // sort and search key, byte-wise
    double x = 0, y = 0;           // about the principal point, unit of the pixel size, y up
    int index = 0;
    int runPosition = 0;           // the image's position in a bundle run
    CString stripId = "01";
    double focalLength = 0;        // unit of the pixel size
    double Xs = 0, Ys = 0, Zs = 0; // camera centre, model frame
    double spare[3] = {0, 0, 0};
    double pixelSize = 0;
    double imageWidth = 0, imageHeight = 0;
    double ppx = 0, ppy = 0;       // principal point offset from the image centre, unit of the pixel size
    double X = -10000.0, Y = -10000.0, Z = -10000.0;
    double focalPixels = 0;
    double k1 = 0, k2 = 0;
    double distortion[5] = {0, 0, 0, 0, 0};
    CString text;
    int status = -1;               // 6666 intersected, 666 confirmed, -2 rejected, -1 none
    // Quaternion of R^T (R world to camera) with z stored negated.
    double qw = 1, qx = 0, qy = 0, qz = 0;
    int orientationFlag = -1;      // -1 no pose, 0 first pair or bundle run, 99 resection
    int counters[4] = {0, 0, 0, 0};
    int group = 99;
    int spareInt = 0;
};

// A named position (point name or image name, X, Y, Z).
struct TILESTITCH_EXPORT GroundPos
{
    CString name;
    double X = 0, Y = 0, Z = 0;
};

// Orientation results kept across windows.
struct TILESTITCH_EXPORT OrientState
{
    double plane[4] = {0, 0, 0, 0};        // A X + B Y + C Z + D = 0, model frame
    double transform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double newestTransform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double correction[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// a, -b, b, a, tx, ty, k, mean target X, Y, mean source X, Y, RMS.
struct TILESTITCH_EXPORT SimilarityFit
{
    double values[12] = {};
};

// The bundle runs' settings for the adjuster (80 bytes): the adjuster reads
// the first 64 (bundler.h); the run's mode goes to head.fixedCameraCount.
struct SbaSettings
{
    SbaSetInfo head{};
    int32_t one = 1;
    int32_t ten = 10;
    double zero = 0.0;
};
static_assert(sizeof(SbaSetInfo) == 64 && sizeof(SbaSettings) == 80 && sizeof(SbaResult) == 2144,
              "the adjuster's records keep their sizes");

// One row of "Error_numpointName.txt".
using ErrorPointRow = ErrorNumPoint;
