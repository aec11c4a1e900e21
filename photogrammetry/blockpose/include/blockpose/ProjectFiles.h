// Readers of a project's text inputs: the image list (".lst"), the camera
// file (".cmr"), exterior orientation files ("OrPOS.txt", "eo_opkjd.eo"),
// control points, the adjuster's per-image error ratios, and the orientation
// listing "eo_opkjd.txt". Lines may end in LF or CR LF; GBK lines are read as
// GBK and become UTF-8. Every reader empties its output first.
//
// Angles of "OrPOS.txt" and of every POS record: radians, in the order and
// with the meaning of the radians EO file ("meter   rad   POK": Phi, Omega,
// Kappa; R = Rx(Omega) Ry(-Phi) Rz(Kappa) turns camera axes into ground
// axes). A radians EO file written by an adjustment therefore serves as
// "OrPOS.txt" of the next one.
#pragma once

#include "blockpose/BlockposeExport.h"
#include "blockpose/Records.h"
#include "blockpose/Report.h"

#include <vector>

class Point;

// The image list as read: rows regrouped by strip (first-seen order).
struct BLOCKPOSE_EXPORT ImageListBlock
{
    std::vector<CString> thirdColumns;
    std::vector<CString> imageIds;
    std::vector<ListFormat> rows;
    std::vector<int> stripImageCounts;
    std::vector<CString> stripIds;
    int stripCount = 0;
    int imageCount = 0;
};

// ".cmr": one CameraFormat per "begin_camera_parameters" block (ten labelled
// lines). False, with a message, when the file cannot be opened.
BLOCKPOSE_EXPORT bool ReadCmrFile(CString path, std::vector<CameraFormat>& cameras,
                                  const blockpose::Reporter* reporter = nullptr);
// Cameras whose principal point is 0, 0 take the second pair; then every row
// takes the first camera of its name (principal point, focal length, pixel
// size x, image size). Always true.
BLOCKPOSE_EXPORT bool AttachCameraToList(ImageListBlock& list, std::vector<CameraFormat>& cameras);
// ".lst": strip count, image count, a skipped line, then rows "image strip
// third path camera" (the path may hold blanks). False, with a message naming
// the line, when the file cannot be opened or a row is bad.
BLOCKPOSE_EXPORT bool ReadLstFile(ImageListBlock& list, CString path, const blockpose::Reporter* reporter = nullptr);
// The five columns of one image-list row; false when it does not match.
BLOCKPOSE_EXPORT bool MatchListRow(const CString& line, std::vector<CString>& groups);
// EO rows after two header lines: strip, image, [third text,] X, Y, Z and
// three angles. False without a message for an empty or missing path.
BLOCKPOSE_EXPORT bool ReadEoPosFile(CString path, std::vector<POS>& positions,
                                    const blockpose::Reporter* reporter = nullptr);
// Rows "strip image third third X Y Z a b c" without header; false when the
// file cannot be written.
BLOCKPOSE_EXPORT bool WriteEoTextFile(CString path, std::vector<POS>& positions);
// Rows "name X Y Z" (more fields ignored), lines of any length. A message
// when the file cannot be opened.
BLOCKPOSE_EXPORT void ReadControlPointFile(CString path, std::vector<Point>& points,
                                           const blockpose::Reporter* reporter = nullptr);
// "Ratio_of_errornum.txt": the images (named by the camera rows, in order)
// whose ratio is above 30; true when more than five are flagged.
BLOCKPOSE_EXPORT bool ScanErrorRatios(CString ratioFile, const std::vector<Motion>& cameras,
                                      std::vector<CString>& flagged);

namespace blockpose {

// The project folder of a path ("." when it names no folder) and its name
// (the file name without its last extension).
BLOCKPOSE_EXPORT CString ProjectFolder(const CString& path);
BLOCKPOSE_EXPORT CString ProjectName(const CString& path);

// Copies a file whole through a temporary file; false (the target left as it
// was) when the source cannot be read or the target written.
BLOCKPOSE_EXPORT bool CopyTextFile(const CString& from, const CString& to);

} // namespace blockpose
