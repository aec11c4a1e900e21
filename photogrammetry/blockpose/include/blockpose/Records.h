// Value records that Blockpose's members exchange with the host and with
// each other; plain copies with every field.
#pragma once

#include "blockpose/BlockposeExport.h"

#include "bundler/bundler.h"
#include "compat/cstring.h"
#include "compat/winmsg.h"

#include <vector>

// Observation status of a PointQFJH.
enum : int {
    kStatusNone = -1,          // no object point
    kStatusExcluded = -2,      // rejected for good
    kStatusAccepted = 6666,    // accepted by an intersection, taken into the adjustment
    kStatusAdjusted = 666,     // new coordinates from a bundle run
};

// Orientation mark: -1 pose not set, 0 adjusted, 11 held fixed, other values set.
enum : int { kPoseNotSet = -1, kPoseAdjusted = 0, kPoseFrozen = 11 };

// Control group: 99 none; 0 full, 1 planimetric, 2 height control.
enum : int { kNoControlGroup = 99 };

// Object coordinate of a point at the extremes of a large block.
constexpr double kExtremePointMark = -99999999.0;

// One observation of a tie or control point in one image, with the pose and
// camera of that image and the state of the object point.
struct BLOCKPOSE_EXPORT PointQFJH
{
    CString imageName;
    CString pointName;           // sort and search key of the per-image lists
    double x = 0, y = 0;         // mm about the principal point, y up (pixels after VxTPSQFJH)
    int pointType = 0;
    int imageNumber = 0;         // image index in the tie point file, later the camera row
    CString stripId;
    double focalLength = 0;      // mm
    double Xs = 0, Ys = 0, Zs = 0;        // projection centre
    double phi = 0, omega = 0, kappa = 0; // attitude angles, radians
    double pixelSize = 0;        // mm
    double imageWidth = 0, imageHeight = 0;   // pixels
    double x0 = 0, y0 = 0;       // principal point offset from the image centre, mm, y up
    double refinedFocal = 0;     // pixels; 0 = not refined
    double k1 = 0, k2 = 0;
    double X = -10000.0, Y = -10000.0, Z = -10000.0;   // object point
    CString cameraName;
    int status = kStatusNone;
    // Quaternion of the transposed world-to-camera rotation with the sign of
    // its last component inverted.
    double qw = 1, qx = 0, qy = 0, qz = 0;
    int orientationMark = kPoseNotSet;
    int ratioRemovals = 0, lowCountRemovals = 0, lowCountCounter = 0, repeatCounter = 0;
    int controlGroup = kNoControlGroup;
    double weight = 1.0;
    int secondIndex = -1;
};

struct BLOCKPOSE_EXPORT Image_pair_info
{
    int imageA = 0, imageB = 0;
    int commonPoints = 0;
    int stateA = -1, stateB = -1;    // -1 = not oriented
    double inlierRatio = 0, resectionError = 0;
    int pairNumber = 0;
    CString cameraA, cameraB;
    std::vector<int> observationsA, observationsB;
};

// One row of the image list.
struct BLOCKPOSE_EXPORT ListFormat
{
    CString imageId, stripId, thirdColumn, imagePath, cameraName, sixthText;
    double x0 = 0, y0 = 0;       // mm
    double focalLength = 0;      // mm
    double pixelSize = 0;        // micrometres
    int width = 0, height = 0;
    double reserved[3] = {0, 0, 0};
    double reservedLarge = 999999999.0;
    int reservedInt = -99;
    std::vector<int> reservedListA, reservedListB;
};

// One image's position and attitude (angles in the orientation file's
// column order: phi, omega, kappa).
struct BLOCKPOSE_EXPORT POS
{
    CString imageId, stripId;
    double X = 0, Y = 0, Z = 0;
    double phi = 0, omega = 0, kappa = 0;
    CString thirdText;
    ListFormat listRow;
};

// One camera of the camera file.
struct BLOCKPOSE_EXPORT CameraFormat
{
    CString cameraName, secondName;
    double x0 = 0, y0 = 0, altX0 = 0, altY0 = 0;   // mm
    double focalLength = 0;                       // mm
    double pixelSizeX = 0, pixelSizeY = 0;        // micrometres
    int width = 0, height = 0;
};

// One camera row of the adjuster's camera files: f, 2 cx, 2 cy, aspect,
// skew, five distortion terms, quaternion w, x, y, z, centre X, Y, Z (values
// 2 and 3 are kept doubled in memory and halved by the camera file writer).
struct BLOCKPOSE_EXPORT Motion
{
    double values[17] = {};
    CString stripId, imageName;
};

struct BLOCKPOSE_EXPORT Struction
{
    CString name;
    double X = 0, Y = 0, Z = 0;
};

// One point row of the adjuster's point file.
struct BLOCKPOSE_EXPORT struct_in_pts
{
    double X = 0, Y = 0, Z = 0;
    CString observations;   // each camera index, x, y preceded by a tab
    CString pointName;
    int observationCount = 0;
};

// The host's progress record: the list box for progress lines and the
// adjustment folder that the main entries set.
struct BLOCKPOSE_EXPORT ProgramAdjustment
{
    HWND progressList = nullptr;
    CString adjustmentFolder;
};

// One row of "Error_numpointName.txt" as the error-point removal reads it.
struct BLOCKPOSE_EXPORT ErrotPts
{
    int number = 0;          // point row after the header, from 1
    CString pointName;
    int count = 0;
    int cameraIndex = 0;
};

// The whole row, with its four error values.
struct BLOCKPOSE_EXPORT ErrorNumPoint
{
    int number = 0;
    CString pointName;
    int count = 0;
    int cameraIndex = 0;
    double errors[4] = {0, 0, 0, 0};
};

// Builds the camera row of an image from one of its observations, for the
// adjuster's model: focal length in pixels; 2 (x0 / pixel size + width / 2)
// and 2 (y0 / pixel size + height / 2), which the camera file writer halves
// into the principal point; aspect 1; skew 0; no distortion; the pose.
BLOCKPOSE_EXPORT Motion MotionFromObservation(const PointQFJH& o);
