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
#include "blockpose/Report.h"

#include <vector>

class CProgressCtrl;
class CWnd;

// One row of "Ratio_of_errornum.txt".
struct BLOCKPOSE_EXPORT ErrorRatio
{
    CString imageName;
    double ratio = 0;
    int total = 0, good = 0;
};

// One frame for every flow (the adjuster's): an observation's pose is the
// projection centre (Xs, Ys, Zs) and the camera row's quaternion (that of
// the transposed world-to-camera rotation with its z inverted); object
// points are plain X, Y, Z in the same frame. The relative orientation, the
// resection, the three intersections, the bundle runs and the control, GPS
// and free-network adjustments all read and write poses and points in it.
class BLOCKPOSE_EXPORT CVoxCube2Sb
{
public:
    CVoxCube2Sb() = default;

    // Host callbacks (progress, messages, questions); empty ones take the
    // compat route (Report.h).
    void SetReporter(const blockpose::Reporter& reporter) { m_reporter = reporter; }
    const blockpose::Reporter& GetReporter() const { return m_reporter; }

    // Main entries. listPath names the project: its folder P holds N.lst,
    // N.cmr, "Adjustment/OrPOS.txt" and "Detail/N.tps"; workFolder holds the
    // exchange files. False when the image list or camera file cannot be
    // used (a message says why).
    bool TransDataVx2Sba(CString listPath, CString workFolder, int, int, ProgramAdjustment* progress);
    // The control variant on workFolder's "Tps_new.txt" and the "_temp"
    // files of a previous main run; settings[4] is the pixel size in mm.
    bool TransDataVx2Sba_control(CString listPath, CString workFolder, int, int, double* settings,
                                 ProgramAdjustment* progress, double& finalError);

    // Tie and control observations of ".tps" / ".ctp" files.
    bool ReadVoxcTPS(CString path, std::vector<PointQFJH>& ties, std::vector<PointQFJH>& controls);
    bool ReadVoxcTPS_new(CString path, std::vector<std::vector<PointQFJH>>& lists);
    // Images without an image-list row are left out and named in one
    // progress line.
    bool ReadVoxcTPS_new(CString path, std::vector<std::vector<PointQFJH>>& lists, std::vector<ListFormat>& rows,
                         std::vector<POS>& positions, std::vector<PointQFJH>& controls);
    bool VxTPSQFJH(std::vector<ListFormat>& rows, std::vector<POS>& positions, std::vector<PointQFJH>& observations,
                   int);
    bool VxGCPXYZ(std::vector<PointQFJH>& observations, CString controlFile, int& matchedCount);

    // Incremental orientation.
    bool Computer_Initial_Parameter(std::vector<std::vector<PointQFJH>>& lists, std::vector<PointQFJH>& controls,
                                    CString pointFile, CString cameraFile, CString projectFile, CString workFolder,
                                    ProgramAdjustment* progress);
    bool EstimateRelativePose2(std::vector<Image_pair_info>& pairs, std::vector<std::vector<PointQFJH>>& lists,
                               double& minimumRound, CString pointFile, CString cameraFile, CString projectFile,
                               CString workFolder, ProgramAdjustment* progress, float* axes);
    bool EstimateRelativePose2_new(std::vector<Image_pair_info>& pairs, std::vector<std::vector<PointQFJH>>& lists,
                                   double&, CString, CString, CString, CString, ProgramAdjustment*);
    bool Computer_RelativePos_new(std::vector<Image_pair_info>& pairs, std::vector<std::vector<PointQFJH>>& lists,
                                  double&, int pairIndex, CString, CString, CString, CString, ProgramAdjustment*,
                                  double* relativeRotation, double* composedRotation);
    bool Computer_indexi_Pos(std::vector<Image_pair_info>& pairs, std::vector<std::vector<PointQFJH>>& lists,
                             double& threshold, int row, CString, CString, CString, CString, ProgramAdjustment*,
                             double* plane, double* cameraOverride);
    bool GPS_Adjustment(std::vector<std::vector<PointQFJH>>& lists, std::vector<Image_pair_info>& pairs,
                        std::vector<std::vector<Image_pair_info>>& stepPairs, std::vector<int>& removed,
                        double& mode, int, CString pointFile, CString cameraFile, CString projectFile,
                        CString workFolder, ProgramAdjustment* progress, bool flag, double* plane,
                        std::vector<POS>& positions);

    // Forward intersection of one pair, of every track, of control points.
    bool CalulateXYZ_QFJH_new(PointQFJH& first, PointQFJH& second, double mode);
    bool CalulateXYZ_QFJH_new_GPS(PointQFJH& first, PointQFJH& second);
    void QFJH_new(std::vector<std::vector<PointQFJH>>& lists, double mode);
    void QFJH_new(std::vector<std::vector<PointQFJH>>& lists, double mode, double* plane);
    void QFJH_new_GPS(std::vector<std::vector<PointQFJH>>& lists, double);
    void QFJH_control(std::vector<PointQFJH>& observations, double, std::vector<double>& differences,
                      std::vector<double>&, std::vector<Struction>& intersected, std::vector<Struction>& surveyed,
                      CString structureFile);

    // Searches over lists sorted by name (inclusive range; index or -1) and
    // the structure files.
    int Fun_Search(std::vector<PointQFJH>& list, PointQFJH key, int first, int last);
    int Fun_Search(std::vector<struct_in_pts>& list, struct_in_pts key, int first, int last);
    int Fun_Search_struction(std::vector<PointQFJH>& list, Struction key, int first, int last);
    int Fun_Search_pointname(std::vector<CString>& list, CString key, int first, int last);
    bool Read_orpos_Data(CString path, std::vector<Struction>& rows);
    bool Read_Struction_Data(CString path, std::vector<Struction>& rows);
    void remove_max_point_rewrite_struction(CString file, std::vector<Struction>& points,
                                            std::vector<CString>& removed, std::vector<PointQFJH>& kept);

    // Bundle runs with error-point removal.
    void Write_cmr_inpts_adjustment(std::vector<std::vector<PointQFJH>>& lists, std::vector<Image_pair_info>& pairs,
                                    std::vector<std::vector<Image_pair_info>>& stepPairs, std::vector<int>& removed,
                                    double& minimumRound, int& freezeState, CString pointFile, CString cameraFile,
                                    CString projectFile, CString workFolder, ProgramAdjustment* progress, bool,
                                    bool checkAfterEveryRound, int& pointFileMode, float* axes);
    void Write_cmr_inpts_adjustment_new(std::vector<std::vector<PointQFJH>>& lists,
                                        std::vector<Image_pair_info>& pairs,
                                        std::vector<std::vector<Image_pair_info>>& stepPairs,
                                        std::vector<int>& removed, double& minimumRound, int& freezeState,
                                        CString pointFile, CString cameraFile, CString projectFile,
                                        CString workFolder, ProgramAdjustment* progress, bool,
                                        bool checkAfterEveryRound, int& pointFileMode, float* axes);

    // Control, GPS and free-network adjustments. params[4]: pixel size (mm)
    // of the control observations; params[0..3]: the axis matrix where used.
    bool Control_network_adjustment(CString listPath, CString pointFile, CString cameraFile, CString workFolder,
                                    double* params, double& error, CProgressCtrl*, CWnd*);
    double Control_network_adjustment(std::vector<std::vector<PointQFJH>>& lists, CString listPath,
                                      CString pointFile, CString cameraFile, CString workFolder, double* params,
                                      double& error);
    bool Control_network_adjustment_GPS(CString projectFile, CString pointFile, CString cameraFile,
                                        CString workFolder, double* params);
    bool Control_network_adjustment_GPS(std::vector<std::vector<PointQFJH>>& lists, CString projectFile,
                                        CString pointFile, CString cameraFile, CString workFolder, double* params,
                                        bool prepare);
    bool Control_network_adjustment_free(CString projectFile, CString pointFile, CString cameraFile,
                                         CString workFolder, double* params);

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

private:
    bool CalulateXYZ_QFJH_new(PointQFJH& first, PointQFJH& second, double mode, double* plane);
    void Progress(const ProgramAdjustment* progress, const char* line) const;
    void Message(const std::string& text) const;

    blockpose::Reporter m_reporter;
    const ProgramAdjustment* m_progress = nullptr;   // the running entry's record
};
