// Hand-over of an adjusted block to surface-model generation: the photos as
// a BlocksExchange document, the densified object points with their image
// observations, and the surface-model project file's two paths.
#pragma once

#include "fastpair/Records.h"

#include <string>
#include <vector>

// One photo of the hand-over, with its camera and orientation.
struct FASTPAIR_EXPORT PhotoFormat
{
    CString imagePath;
    CString imageId;
    CString stripId;
    CString cameraName;
    CString text5, text6;
    double focalLength = 0, x0 = 0, y0 = 0, pixelSize = 0;   // mm, mm, mm, micrometres
    int width = 0, height = 0;
    double X = 0, Y = 0, Z = 0;
    double phi = 0, omega = 0, kappa = 0;
    int extra = 0;
};

// One row of the densified point file (jmd.txt).
struct FASTPAIR_EXPORT JmdPoint
{
    CString name;
    double X = 0, Y = 0, Z = 0;
    int flag = 1;
};

// One image observation of an object point.
struct FASTPAIR_EXPORT PointQFJH
{
    CString name;
    double x = 0, y = 0;
    int imageNo = 0;
    double objectX = -10000.0, objectY = -10000.0, objectZ = -10000.0;
};

// Attaches camera values, drops photos without a camera, writes the document.
FASTPAIR_EXPORT void Fun_ExportBlocksExchange(std::vector<PhotoFormat>& photos, std::vector<CameraFormat>& cameras,
                                              std::vector<CString> eoFiles, CString outPath);
// Reads the EO files, keeps the photos they name and writes the document.
FASTPAIR_EXPORT void Write_BlocksExchange(std::vector<CString> eoFiles, CString outPath,
                                          std::vector<PhotoFormat>& photos);
// A path of the local 8-bit code page (GBK) as UTF-8.
FASTPAIR_EXPORT std::string AnsiToUtf8(const std::string& text);

FASTPAIR_EXPORT void Fun_WriteInitPoints(CString scpFolder, CString jmdPath, std::vector<PhotoFormat>& photos,
                                         CString outPath);
FASTPAIR_EXPORT bool Read_StripScpPoints(CString scpFolder, std::vector<PhotoFormat>& photos,
                                         std::vector<PointQFJH>& observations);
FASTPAIR_EXPORT bool Read_JmdPoints(CString path, std::vector<JmdPoint>& points);
FASTPAIR_EXPORT int Fun_SearchJmdPoint(const std::vector<JmdPoint>& points, const JmdPoint& key, int lo, int hi);
