// Helpers shared by the orientation and adjustment drivers.
#pragma once

#include "blockpose/CVoxCube2Sb.h"
#include "blockpose/CameraParam.h"
#include "blockpose/ProjectFiles.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace blockpose {

// folder + "/" + name ('\' in either becomes '/').
CString Join(const CString& folder, const char* name);

// World-to-camera rotation of the pose an observation carries (its
// quaternion is that of R^T with z inverted), and the inverse: store R and
// the centre C as the observation's pose.
void WorldToCamera(const double* rowQuaternion, double* R);
void WorldToCamera(const PointQFJH& o, double* R);
void RowQuaternion(const double* R, double* q);
void StorePose(PointQFJH& o, const double* R, const double* C);
void CopyPose(const PointQFJH& from, PointQFJH& to);
// The pose of a camera row (quaternion and centre) into an observation.
void TakeRowPose(PointQFJH& o, const Motion& m);

// Camera of an observation for the two-view routines: rotation R, position
// read as the translation t = -R C, the given focal length in pixels.
CameraParam TriangulationCamera(const PointQFJH& o, double focal);

// Pixels about the principal point, y up.
inline double PixelX(const PointQFJH& o) { return o.x / o.pixelSize; }
inline double PixelY(const PointQFJH& o) { return o.y / o.pixelSize; }
inline double FocalPixels(const PointQFJH& o) { return o.focalLength / o.pixelSize; }

// Adjuster rows and reports.
bool ReadErrorRatioFile(const CString& path, std::vector<ErrorRatio>& rows);

// Similarity target = s R source + T over the pairs (Umeyama); false with
// fewer than three pairs or a degenerate set.
bool FitSimilarity3D(const std::vector<Struction>& source, const std::vector<Struction>& target, double& s,
                     double* R, double* T);

// The settings record with the constants the drivers pass.
SbaSetInfo DefaultSettings();

// Point file rows of a former run, kept to write again: X, Y, Z, count, the
// observation text and the name.
bool ReadInitialPoints(const CString& path, std::vector<struct_in_pts>& rows);

extern const char* const kPointFileHeader;

// The robust ground plane of workFolder's "out_struction.txt" (all zero
// without points).
BLOCKPOSE_EXPORT void ReadStructionPlane(CVoxCube2Sb& owner, const CString& workFolder, double* plane);

// Structure points into an image's sorted list: a found observation takes the
// point and status 666, or status -2 when it was excluded or the point is not
// finite.
void CarryStructure(CVoxCube2Sb& self, std::vector<PointQFJH>& list, const std::vector<Struction>& structure);

// Whether (X, Y, Z) fits an observation: below its camera (mode 1.0), not
// deeper than -40 and reprojected within 150 px (focal length / pixel size).
bool CheckObservation(const PointQFJH& o, double X, double Y, double Z, double mode);

// Adjuster rounds on the exchange files as they stand (error points removed
// after rounds 0 and 1, stop from round 1); errors of those rounds appended.
SbaResult AdjusterRounds(CVoxCube2Sb& self, const CString& cameraFile, const CString& pointFile,
                         const CString& structureFile, const CString& W, SbaSetInfo& settings,
                         std::vector<ErrorNumPoint>* errors);

// A camera row moved with the block (x' = s Rs x + T) to the centre C.
std::string MovedCameraRow(const Motion& m, const double* Rs, const double* C, const char* quaternionFormat);

// Spreads the states of oriented pairs to every pair sharing an image, marks
// the removed images' states -1 and writes "vec_Imgfor.txt" (image names or,
// for the GPS driver, image indices).
BLOCKPOSE_EXPORT void SpreadStates(std::vector<Image_pair_info>& pairs);
void MarkRemoved(std::vector<Image_pair_info>& pairs, const std::vector<int>& removed);
void WritePairStates(const CString& workFolder, const std::vector<Image_pair_info>& pairs,
                     const std::vector<std::vector<PointQFJH>>& lists, bool byIndex);

// Pairs of images with at least 10 shared point names, sorted by ascending
// number of common points.
BLOCKPOSE_EXPORT std::vector<Image_pair_info> BuildPairs(CVoxCube2Sb& self, std::vector<std::vector<PointQFJH>>& lists);

// Write_cmr_inpts_adjustment_new as a local adjustment: the cameras outside
// `free` are held (after any frozen ones) and so are the points only they see.
void LocalBundleRun(CVoxCube2Sb& self, std::vector<std::vector<PointQFJH>>& lists, std::vector<Image_pair_info>& pairs,
                    std::vector<std::vector<Image_pair_info>>& stepPairs, std::vector<int>& removed,
                    double& minimumRound, int& freezeState, const CString& pointFile, const CString& cameraFile,
                    const CString& projectFile, const CString& workFolder, ProgramAdjustment* progress,
                    int& pointFileMode, float* axes, const std::set<CString>& free);

// Cameras a local run frees for a batch: each new image and up to
// kLocalNeighbours of its oriented partners, those sharing the most points.
constexpr size_t kLocalNeighbours = 4;
std::set<CString> LocalCameras(const std::vector<Image_pair_info>& pairs,
                               const std::vector<std::vector<Image_pair_info>>& batch,
                               const std::vector<std::vector<PointQFJH>>& lists);

inline bool Finite3(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }


} // namespace blockpose
