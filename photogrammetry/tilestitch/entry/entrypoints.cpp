// The exported entry points and their polling loops.
#include "framestate.h"

#include "tilestitch/BandStack.h"
#include "tilestitch/MosaicJob.h"
#include "tilestitch/Tilestitch.h"

#include "compat/files.h"
#include "compat/textcodec.h"

#include <chrono>
#include <cmath>
#include <thread>

// Converts plain C arguments into paths and jobs and runs the mosaic work in two ways. The folder
// calls block while they poll one pass after another, with the state of the run held in objects
// local to the call, so two calls share no progress. The frame calls take one image from memory
// each and continue from the state behind Frames(), so their frames must arrive in sequence. The
// index image call polls nothing and makes a single run over its folder.
ImageCatalogue vec_Images;
ImageCatalogue vec_ImagesSixBand;
int nTilestitch = 0;

using namespace tilestitch;

namespace {

// A null pointer becomes an empty string before the conversion, so the entry points can hand on
// their arguments unchecked.
CString pathArg(const char* text) { return CString(compat::NativePath(text ? text : "")); }

void pause(double seconds)
{
    // Fractions of a millisecond are cut off: 0.25 gives 250, 0.0004 gives 0. For zero or negative
    // waits nothing sleeps and idle passes follow each other directly.
    const int ms = int(seconds * 1000);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The idle count is never reset: the tenth pass with nothing new in all ends
// the job.
template <typename Step>
void pollBool(double seconds, Step step)
{
    int idle = 0;
    // Only an idle pass waits; one that did work is followed by the next at once. With seconds = 2
    // the loop sleeps 20 seconds in total, however many working passes lie between.
    while (idle < 10) {
        if (!step()) {
            pause(seconds);
            ++idle;
        }
    }
}

// A step result of 1 stops the job and gives false; ten results of 0 end it normally with true.
// The match steps also return 0 after a pass that matched images, so for them the limit counts
// passes, not just empty ones.
template <typename Step>
bool pollInt(double seconds, Step step)
{
    int idle = 0;
    while (idle < 10) {
        const int r = step();
        if (r == 1)
            return false;
        if (r == 0) {
            pause(seconds);
            ++idle;
        }
    }
    return true;
}

bool checkFrame(const FramePose* pose, const FrameCamera* camera, double maxPitch, double maxRoll)
{
    // Zero stands for a value that was not filled in.
    if (!camera || camera->focalLength == 0 || camera->pixelSize == 0 || camera->gsd == 0) {
        ShowError("无正确的相机参数");
        return false;
    }
    if (!pose || pose->longitude == 0 || pose->latitude == 0 || pose->altitude == 0 || pose->yaw == -999.0 ||
        pose->pitch == -999.0 || pose->roll == -999.0) {
        ShowError("无正确的外方位元素");
        return false;
    }
    // Straight down is a pitch of 90 or -90. With maxPitch 5, a pitch of -86 is 4 degrees off and
    // passes, while -80 is 10 off and fails. A tilted frame is refused without a message, unlike
    // one with missing data.
    return !(std::fabs(90 - std::fabs(pose->pitch)) > maxPitch || std::fabs(pose->roll) > maxRoll);
}

} // namespace

extern "C" {

int funAdd(int a, int b) { return a + b; }

bool Fun_CombinMutiBand(const char* input, const char* save, int begin, int end, const char* yaw, const char* pitch,
                        const char* roll, double scale, const char* beginPosition, const char* baseBand,
                        double maxPitch, double maxRoll, double maxYaw, double seconds)
{
    if (scale == 0) {
        ShowError("输入的Pixel_Scale为0，请重新输入");
        return false;
    }
    ImageCatalogue catalogue;
    BandPassParams p;
    p.inputFolder = pathArg(input);
    p.saveFolder = pathArg(save);
    // An empty folder stays empty; adding the slash would turn it into the root directory.
    if (!p.saveFolder.IsEmpty() && p.saveFolder.str().back() != '/')
        p.saveFolder += "/";
    p.numberBegin = begin;
    p.numberEnd = end;
    p.yawKey = yaw ? yaw : "";
    p.pitchKey = pitch ? pitch : "";
    p.rollKey = roll ? roll : "";
    p.baseBand = baseBand ? baseBand : "0";
    p.beginPosition = beginPosition ? beginPosition : "0";
    p.pixelScale = scale;
    p.maxPitch = maxPitch;
    p.maxRoll = maxRoll;
    p.maxYaw = maxYaw;
    pollBool(seconds, [&] { return Fun_CombinMutiBandPass(catalogue, p); });
    return true;
}

bool Fun_CaculateIndexImage(const char* input, const char* save, int kind)
{
    Fun_IndexImageFolder(pathArg(input), pathArg(save), kind);
    return true;
}

bool fnTilestitch(HWND__* hwnd, const char* input, const char* output, double srcGsd, double dstGsd,
                  const char* yaw, const char* pitch, const char* roll, double maxPitch, double maxRoll,
                  double seconds)
{
    const CString out = pathArg(output), in = pathArg(input);
    // Done once, before the first pass: later passes add to the same mosaic, and clearing it again
    // would lose the images already placed.
    CleanOutput(out);
    MosaicJob job;
    pollBool(seconds, [&] {
        return job.OverlayStep(hwnd, in, out, srcGsd, dstGsd, yaw ? yaw : "", pitch ? pitch : "", roll ? roll : "",
                               maxPitch, maxRoll);
    });
    // Waits until polling is over, because images of later passes may still need the canvas's
    // spare room.
    Fun_FinishOverlay(out, job.overlayExtent, dstGsd);
    return true;
}

bool fnMuliBandTilestitch(const char* input, const char* output, double srcGsd, double dstGsd, double maxPitch,
                          double maxRoll, double maxYaw, double seconds)
{
    const CString out = pathArg(output), in = pathArg(input);
    CleanOutput(out);
    MosaicJob job;
    pollBool(seconds, [&] { return job.MultiBandOverlayStep(in, out, srcGsd, dstGsd, maxPitch, maxRoll, maxYaw); });
    Fun_FinishOverlay(out, job.overlayExtent, dstGsd);
    return true;
}

bool Fun_ImageMatch(HWND__* hwnd, const char* input, const char* output, double pixelSize, double srcGsd,
                    double dstGsd, const char* yaw, const char* pitch, const char* roll, double focus, double maxPitch,
                    double maxRoll, int feather, double seconds)
{
    const CString out = pathArg(output), in = pathArg(input);
    CleanOutput(out);
    MosaicJob job;
    return pollInt(seconds, [&] {
        // The focal length read from an image serves for the rest of its pass.
        double f = focus;
        return job.ImageMatchStep(hwnd, in, out, f, pixelSize, srcGsd, dstGsd, yaw ? yaw : "", pitch ? pitch : "",
                                  roll ? roll : "", maxPitch, maxRoll, feather);
    });
}

bool Fun_MultiBandMatch(const char* input, const char* output, double pixelSize, double srcGsd, double dstGsd,
                        double focus, double maxPitch, double maxRoll, double maxYaw, int feather, double seconds)
{
    const CString out = pathArg(output), in = pathArg(input);
    CleanOutput(out);
    MosaicJob job;
    return pollInt(seconds, [&] {
        // The step fills a zero focal length in place. Working on a copy keeps the caller's zero,
        // so the next pass reads the value from an image again.
        double f = focus;
        return job.MultiBandMatchStep(in, out, f, pixelSize, srcGsd, dstGsd, maxPitch, maxRoll, maxYaw, feather);
    });
}

bool ImageMosaic_Kernel(HWND__* hwnd, const unsigned char* pixels, int width, int height, int bands,
                        const FramePose* pose, const char* outputPath, const FrameCamera* camera, double dstGsd,
                        double maxPitch, double maxRoll, int feather)
{
    // Checked before the counter moves, so a refused frame takes no number and leaves the window
    // as it was.
    if (!checkFrame(pose, camera, maxPitch, maxRoll) || !pixels || width <= 0 || height <= 0 || bands <= 0)
        return false;
    FrameState& s = Frames();
    MatchWindow& w = s.window;
    const CString out = pathArg(outputPath);
    // The counter starts at -1, so the first accepted frame is number 0 and clears the old output.
    // ImageMosaic_Lap advances the same counter.
    if (++s.frameCounter == 0)
        CleanOutput(out);
    // Widened before multiplying: 30000 x 30000 x 3 is 2.7 billion, too much for a 32-bit int.
    const size_t frameBytes = size_t(width) * size_t(height) * size_t(bands);
    // Result 1 removed the oldest frame from the window at the end of the last call. Its pixels
    // leave the slots here: with two positions left, the old slots 1 and 2 move to 0 and 1, and
    // the new frame goes into slot 2.
    if (s.lastFrameResult == 1) {
        s.frameSlots[0] = s.frameSlots[1];
        s.frameSlots[1] = s.frameSlots[2];
    }
    if (w.groundPositions.size() < 3)
        s.frameSlots[w.groundPositions.size()].assign(pixels, pixels + frameBytes);
    ImageInfor info;
    info.path = CString(std::to_string(s.frameCounter));
    info.width = width;
    info.height = height;
    w.windowImages.push_back(info);
    if (s.lastFrameResult != 2 && s.frameCounter > 2)
        w.ShiftFeatureWindow();
    std::vector<double> correction;
    // The match step appends the frame's ground position itself, so the size passed here is the
    // new frame's index.
    const int r = Fun_KernelMatchNewImage(out, pixels, bands, *pose, *camera, int(w.groundPositions.size()),
                                          correction, s.lastFrameResult);
    s.lastFrameResult = r;
    // Result 1 drops the oldest frame and keeps the new one; result 2 drops the new one. Images
    // and positions must lose the same entry to stay paired.
    if (r == 1) {
        w.windowImages.erase(w.windowImages.begin());
        w.groundPositions.erase(w.groundPositions.begin());
        w.previousPairMatches = w.currentPairMatches;
    } else if (r == 2) {
        w.windowImages.pop_back();
        w.groundPositions.pop_back();
    }
    if (r == 1 || r == 2) {
        // Counts failures in a row. The message comes with the third and again with each further
        // one until a frame succeeds.
        if (++s.frameFailures >= 3)
            ShowError("无法计算转换矩阵");
        return false;
    }
    s.frameFailures = 0;
    std::vector<double> flat;
    for (const auto& h : w.imageTransforms)
        flat.insert(flat.end(), h.begin(), h.end());
    Fun_KernelMosaicUpdate(out, pixels, bands, camera->gsd, dstGsd, correction, flat, w.windowImages,
                           int(w.groundPositions.size()) - 1, feather, s.frameSlots);
    // The slots are emptied but remain three, as the indexing above relies on.
    if (w.groundPositions.size() == 3)
        s.frameSlots.assign(3, {});
    if (s.frameCounter >= 2)
        SendStatus(hwnd, kStatusKernel, 3, "光学局部平差拼接（读入图像）");
    return true;
}

void ImageMosaic_Lap(HWND__* hwnd, const unsigned char* pixels, int width, int height, int bands,
                     const FramePose* pose, const char* outputPath, const FrameCamera* camera, double dstGsd,
                     double maxPitch, double maxRoll)
{
    if (!checkFrame(pose, camera, maxPitch, maxRoll) || !pixels || width <= 0 || height <= 0 || bands <= 0)
        return;
    FrameState& s = Frames();
    const CString out = pathArg(outputPath);
    if (++s.frameCounter == 0)
        CleanOutput(out);
    GeoOrigin origin;
    // No call ends the sequence, so the canvas's spare room is cut off after
    // every frame: the mosaic on disk always spans the frames' extent.
    if (Fun_OverlayMemoryImage(pixels, out, camera->gsd, pose->yaw, pose->longitude, pose->latitude, dstGsd, origin,
                               bands, width, height, s.lapExtent) == kOverlayDone)
        Fun_FinishOverlay(out, s.lapExtent, dstGsd);
    SendStatus(hwnd, kStatusLap, 4, "光学叠加（读入图像）");
}

} // extern "C"
