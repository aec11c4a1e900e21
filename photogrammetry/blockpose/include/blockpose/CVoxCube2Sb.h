// CVoxCube2Sb: Blockpose's exported class. This header holds the members of
// the adjuster's exchange files (writers, converters, error-point removal)
// and of the orientation output; the exchange files follow the adjuster's
// contract (platform/bundler/include/bundler/bundler.h):
// - camera rows hold the projection centre and the quaternion of the
//   transposed world-to-camera rotation with its z inverted, points hold
//   plain heights, in one frame;
// - image points are pixels about the image's lower left corner, u = (x + x0)
//   / pixel size + width / 2 and v = (y + y0) / pixel size + height / 2 with
//   y and y0 upward, and the principal point is cx = width / 2 + x0 / pixel
//   size, cy = height / 2 + y0 / pixel size in every file ("in_cmrs.txt",
//   "in_cal.txt").
// Paths may use '/' or '\'. Files are written through a temporary file and a
// rename; numbers are C-locale text.
#pragma once

#include "blockpose/BlockposeExport.h"
#include "blockpose/Records.h"

#include <vector>

class BLOCKPOSE_EXPORT CVoxCube2Sb
{
public:
    CVoxCube2Sb() = default;

    // "in_cal.txt": the 3 x 3 camera matrix of the first camera (its second
    // principal point when the first is 0, 0). Nothing for an empty list.
    bool WriteSbaCal(CString file, std::vector<CameraFormat>& cameras);
    // Camera rows from positions (angles phi, omega, kappa in radians) and
    // the image list's camera values, same order; camera type 3: seventeen
    // numbers, 2: twelve, other: the pose only. False, nothing written, when
    // the list is shorter than the positions.
    bool WriteSbaCmr(CString cameraFile, std::vector<POS>& positions, std::vector<ListFormat>& list, int cameraType);
    // One row per Motion; values 2 and 3 are written halved.
    bool WriteSbaCmr_new(CString cameraFile, std::vector<PointQFJH>& observations, std::vector<Motion>& cameras);
    bool WriteSbaCmr_new_control(CString cameraFile, std::vector<PointQFJH>& observations,
                                 std::vector<Motion>& cameras, int& unused);

    // Point files. mode 0: new file with the header line; 1: no header (new
    // file for the _new writers, appended for the others); other: nothing.
    // A point row lists only the observations that have a camera row; a
    // point with fewer than two is left out, as are points marked extreme.
    bool WirteSbaPt(CString pointFile, std::vector<PointQFJH>& observations, int mode);
    bool WirteSbaPt_new(CString pointFile, std::vector<PointQFJH>& observations, std::vector<Motion>& cameras,
                        int mode, int frozenCount);
    bool WirteSbaPt_new1(CString pointFile, std::vector<PointQFJH>& observations, std::vector<Motion>& cameras,
                         int mode, int unused);
    bool WirteSbaPt_temp(CString file, std::vector<PointQFJH>& observations, std::vector<CString>& names, int mode);
    bool WirteSbaPt_new_control(CString pointFile, std::vector<PointQFJH>& ties, std::vector<PointQFJH>& controls,
                                std::vector<Motion>& cameras, int& count, int mode, SbaSetInfo& settings);
    // Marks the points at the extremes of a block of 2000 or more points
    // (X, Y, Z = -99999999, status -2); the list is sorted by point name.
    void remove_max_point_VECTPS(std::vector<PointQFJH>& observations);

    // Converters of the adjuster's output.
    bool ReadSbaMotion2SbaCmr(CString motionFile, CString cameraFile);
    bool ReadSbaStrct2SbaPts(CString structureFile, CString pointFile);
    bool WirteSbaStructn2VxJmd(CString structureFile, CString jmdFile);

    // Error points of "Error_numpointName.txt".
    void ReadErrorPts(CString errorFile, std::vector<ErrotPts>& errors);
    void DeletPt(int number, CString& line, std::vector<ErrotPts>& errors);
    void Fun_DeletErrorPts(CString pointFile, CString errorFile);

    // Orientation output: "eo_Kopokhd.eo" and "eo_Koopkjd.eo" into folder.
    bool WriteSbaEo2VxEo(CString cameraFile, CString eoFile, std::vector<POS>& positions, int cameraModel,
                         CString folder);
    bool WriteSbaEo2VxEo_new(CString cameraFile, CString eoFile, int cameraModel, CString folder);
    // "jmd.txt", "eo_pokhd.eo" and "eo_opkjd.eo" into folder, plane
    // coordinates turned back by the inverse of axes (a, b, c, d).
    void Rewrite_EO_struction(CString structureFile, CString cameraFile, CString folder, int cameraModel,
                              float* axes);
};
