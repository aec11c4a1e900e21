// Tilestitch's side of the adjuster's exchange files (its bundle runs write
// the point file and read the cameras, points and error rows back), the
// orientation files of a window, and the binary searches over sorted lists.
// Layouts: the adjuster's contract (platform/bundler/include/bundler/bundler.h).
#pragma once

#include "tilestitch/OrientRecords.h"

#include <vector>

// "in_pts.txt": header, then per point with two or more observations that
// have a camera row: X, Y, Z, n, (camera, u, v) x n, name; u = (ppx + x) /
// pixel size + width / 2, v likewise (upward). Sorts the observations by
// point name and marks the extreme points; drops camera rows without
// observations. Points marked extreme or with a zero or NaN coordinate are
// left out. Always true.
TILESTITCH_EXPORT bool Fun_WriteInPts(CString path, std::vector<TiePointObs>& observations,
                                      std::vector<Motion>& cameras);
// Marks the k first and last points by X, Y and Z (k = 2 below 2000 points,
// 5 up to 20000, 4 above) with -99999999 and status -2.
TILESTITCH_EXPORT void Fun_MarkExtremePoints(std::vector<TiePointObs>& observations);

TILESTITCH_EXPORT void Fun_ReadMotionRows(CString path, std::vector<Motion>& rows);
TILESTITCH_EXPORT bool Fun_ReadStructionRows(CString path, std::vector<GroundPos>& rows);
// Takes the extreme points (one, from 2000 points five, per end of X, then of
// Y, then of Z) off the structure file, sparing the names observed in
// `keep`; names receives the names taken off (sorted).
TILESTITCH_EXPORT void Fun_DropExtremeStruction(CString path, const std::vector<GroundPos>& points,
                                                std::vector<CString>& names, const std::vector<TiePointObs>& keep);
TILESTITCH_EXPORT void Fun_ReadErrorRows(CString path, std::vector<ErrorPointRow>& rows);
TILESTITCH_EXPORT void Fun_ReadErrotPts(CString path, std::vector<ErrotPts>& rows);
// One point line without the listed observations; "" when fewer than two
// remain. X Y Z and the count separated by blanks, tabs afterwards.
TILESTITCH_EXPORT void Fun_RebuildPtsLine(CString& line, const std::vector<ErrotPts>& rows);
TILESTITCH_EXPORT void Fun_RemoveErrorObs(CString pointFile, CString errorFile);

// Binary searches over lists sorted by point name (lo 0 .. hi); -1 when absent.
TILESTITCH_EXPORT int Fun_SearchObs(const std::vector<TiePointObs>& list, TiePointObs key, int hi);
TILESTITCH_EXPORT int Fun_SearchObsName(const std::vector<TiePointObs>& list, CString name, int hi);
TILESTITCH_EXPORT int Fun_SearchName(const std::vector<CString>& list, CString name, int hi);

// "in_cmrs.txt" rows of the Motion records (values 2 and 3 halved).
TILESTITCH_EXPORT bool Fun_WriteInCmrs(CString path, const std::vector<Motion>& rows);
// "eo_patbpokhd.eo" (position and rotation matrix, ten camera values) and
// "eo_patbopkjd.eo" (degrees) into folder from the adjuster's camera rows.
TILESTITCH_EXPORT bool Fun_WritePatbEo(CString motionFile, CString unused, CString folder);
