// Rows shared by Blockpose's and Tilestitch's exchange and orientation files:
// the adjuster's camera rows and object points, and the exterior orientation
// (EO) files in radians and in degrees.
#pragma once

#include "blockpose/BlockposeExport.h"
#include "blockpose/Records.h"

#include <string>
#include <vector>

namespace blockpose {

// Camera rows of seventeen numbers and two names, in file order; lines that
// do not hold them (a '#' header, empty lines) are passed over. Appends.
// False when the file cannot be opened.
BLOCKPOSE_EXPORT bool ReadMotionRows(const char* path, std::vector<Motion>& rows);

// Camera file rows of Motion records: seventeen "%.10lf" numbers, values 2
// and 3 halved (the principal point), then strip id and image name.
BLOCKPOSE_EXPORT std::string MotionRowsText(const std::vector<Motion>& rows);

// Object points "name X Y Z"; lines containing "Structure parameters:" and
// lines that do not hold a name and three numbers are passed over. Appends.
// False when the file cannot be opened.
BLOCKPOSE_EXPORT bool ReadStructionRows(const char* path, std::vector<Struction>& rows);

// One row of an EO file: angles P, O, K in radians (Phi, Omega, Kappa of the
// radians file; the degrees file holds O, -P, K in degrees).
struct BLOCKPOSE_EXPORT EoRow
{
    CString strip, image, third;
    double X = 0, Y = 0, Z = 0;
    double P = 0, O = 0, K = 0;
    std::vector<double> extras;   // camera values appended to radians rows
};

// P = -asin(R02), O = atan(-R12 / R22), K = atan2(-R01, R00) of R, the
// rotation of the camera row's quaternion with its z component negated
// (camera to world). R may be null.
BLOCKPOSE_EXPORT void EoAnglesFromRowQuaternion(const double* q, double& P, double& O, double& K, double* R);

BLOCKPOSE_EXPORT extern const char* const kEoRadiansHeader;   // "meter   rad   POK\n"
BLOCKPOSE_EXPORT extern const char* const kEoDegreesHeader;   // "meter  degree   OPK\n"
BLOCKPOSE_EXPORT extern const char* const kEoColumns;

// The text of a radians file ("%lf" values, extras appended) and of a degrees
// file (omega, phi, kappa in degrees), header lines included.
BLOCKPOSE_EXPORT std::string EoRadiansText(const std::vector<EoRow>& rows);
BLOCKPOSE_EXPORT std::string EoDegreesText(const std::vector<EoRow>& rows);

} // namespace blockpose
