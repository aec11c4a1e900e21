// The frame calls' library-wide state and the in-memory match step.
#include "framestate.h"

#include "tilestitch/MosaicJob.h"

#include "compat/files.h"

namespace tilestitch {

// Holds the single set of state behind the frame calls and matches a frame from memory against it.
// The match step appends the frame's UTM position, adds its features to the window and, from the
// third frame on, orients the window. The caller must have put the frame at the end of
// windowImages beforehand, and removes window entries itself after a result of 1 or 2.
FrameState& Frames()
{
    static FrameState state;
    return state;
}

int Fun_KernelMatchNewImage(const CString& outputPath, const uint8_t* pixels, int bands, const FramePose& pose,
                            const FrameCamera& camera, int a, std::vector<double>& correction, int previousResult)
{
    FrameState& s = Frames();
    MatchWindow& w = s.window;
    // 1. Ground position.
    std::vector<FootprintPoint> p(1);
    p[0].x = pose.longitude;
    p[0].y = pose.latitude;
    Fun_ConvertPointsUTM(p, Fun_UtmZone(pose.longitude), 1);
    w.groundPositions.push_back({w.windowImages.back().path, p[0].x, p[0].y, pose.altitude});
    // 2. Features, matches and tracks.
    const ImageInfor& info = w.windowImages.back();
    const TriLists tracks = w.AddImageFeatures(pixels, info.width, info.height, bands, a, previousResult, true);
    // Two frames are not enough to orient; their features stay in the window for the third.
    if (a < 2)
        return 0;
    const CString folder = Fun_WorkFolder(outputPath);
    compat::CreateFolder(folder);
    const int r = Fun_OrientWindow(folder, w, tracks, a, camera.pixelSize, camera.focalLength);
    if (r != 0)
        return r;
    if (a > 2)
        correction.assign(w.orientState.correction, w.orientState.correction + 9);
    return 0;
}

} // namespace tilestitch
