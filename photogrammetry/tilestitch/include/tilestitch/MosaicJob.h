// The job of one folder-watching call and its polled steps: each step is one
// pass over the folder that takes every new, usable image into the mosaic,
// by overlay at its GPS position or through the match road.
#pragma once

#include "tilestitch/MatchPipeline.h"
#include "tilestitch/Mosaic.h"

#include "tilestitch/Tilestitch.h"

#include "compat/winmsg.h"

struct TILESTITCH_EXPORT MosaicJob
{
    ImageCatalogue images;
    std::vector<ExtentRecord> overlayExtent;
    MatchWindow window;
    int acceptedCount = -1;
    double lastHeading = -999.0;

    bool OverlayStep(HWND hwnd, CString inputFolder, CString outputPath, double srcGsd, double dstGsd, CString yawName,
                     CString pitchName, CString rollName, double maxPitch, double maxRoll);
    bool MultiBandOverlayStep(CString inputFolder, CString outputPath, double srcGsd, double dstGsd, double maxPitch,
                              double maxRoll, double maxYaw);
    int ImageMatchStep(HWND hwnd, CString inputFolder, CString outputPath, double& focus, double pixelSize,
                       double srcGsd, double dstGsd, CString yawName, CString pitchName, CString rollName,
                       double maxPitch, double maxRoll, int feather);
    int MultiBandMatchStep(CString inputFolder, CString outputPath, double& focus, double pixelSize, double srcGsd,
                           double dstGsd, double maxPitch, double maxRoll, double maxYaw, int feather);

private:
    int matchOne(const CString& path, const CString& outputPath, double longitude, double latitude, double altitude,
                 double distanceFactor, double focus, double pixelSize, double srcGsd, double dstGsd, int feather,
                 int band, int& previous, int& failures, bool& skipped);
    bool headingPasses(double yaw, double maxYaw);
    int overlayOne(ImageInfor& entry, const CString& outputPath, double yaw, double longitude, double latitude,
                   double srcGsd, double dstGsd);
};

namespace tilestitch {

// Status messages to the caller's window: WM_USER + 1100 .. 1400 with a
// TilestitchStatus record holding the text in GBK.
enum : UINT {
    kStatusOverlay = 1024 + 1100,
    kStatusLocalMosaic = 1024 + 1200,
    kStatusKernel = 1024 + 1300,
    kStatusLap = 1024 + 1400,
};
TILESTITCH_EXPORT void SendStatus(HWND hwnd, UINT message, WPARAM wParam, const char* utf8Text);
// The message box of the library (title "错误", OK only).
TILESTITCH_EXPORT void ShowError(const char* utf8Text);
// Listed files that did not open as images when the jobs of this process
// last tried them (each named on standard error when first skipped).
TILESTITCH_EXPORT int UnreadableImageCount();
// Deletes the output and its world file (a job's clean-up).
TILESTITCH_EXPORT void CleanOutput(const CString& outputPath);

} // namespace tilestitch
