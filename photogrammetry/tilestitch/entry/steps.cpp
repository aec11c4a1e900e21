// The polled steps of the folder-watching entry points.
#include "tilestitch/MosaicJob.h"

#include "tilestitch/CoordConvert.h"

#include "compat/files.h"
#include "compat/messagebox.h"
#include "compat/textcodec.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

using namespace tilestitch;

namespace {
// Listed files that did not open as images when last tried.
std::mutex g_unreadableMutex;
// Shared by all jobs of the process, hence the mutex. Being a set, it counts a file once however
// many passes fail on it.
std::set<std::string> g_unreadable;
} // namespace

namespace tilestitch {

void SendStatus(HWND hwnd, UINT message, WPARAM wParam, const char* utf8Text)
{
    if (!hwnd)
        return;
    const std::string local = compat::Utf8ToLocal(utf8Text);
    TilestitchStatus m{};
    m.length = uint32_t(local.size());
    m.text = local.c_str();
    // SendMessageA returns only after the window has handled the message, so the pointers to the
    // two locals hold that long. A posted message would outlive them, and a receiver that wants to
    // keep the text must copy it. The length counts bytes in the local encoding, without the
    // closing zero.
    SendMessageA(hwnd, message, wParam, LPARAM(&m));
}

void ShowError(const char* utf8Text) { AfxMessageBox(utf8Text, MB_OK | MB_ICONERROR); }

int UnreadableImageCount()
{
    std::lock_guard<std::mutex> lock(g_unreadableMutex);
    return int(g_unreadable.size());
}

void CleanOutput(const CString& outputPath)
{
    if (compat::FileExists(outputPath))
        compat::DeleteFile(outputPath);
    // The world file goes as well, or an old georeference would lie beside the new image.
    const CString world = ReplaceExtension(outputPath, ".tfw");
    if (compat::FileExists(world))
        compat::DeleteFile(world);
}

} // namespace tilestitch

namespace {

const char* const kNoPose = "无正确的外方位元素";
const char* const kNoFocal = "无正确的焦距";
const char* const kNoTransform = "无法计算转换矩阵";

// A listed file that does not open as an image is skipped, with a line
// naming it the first time: one broken file must not hold back the images
// after it (a pass that stopped on it would not come back until another
// file arrived). It stays unprocessed, so a file that was still being
// written is taken in by a later pass once it reads.
bool openedOrSkipped(CRasterImage& image, const ImageInfor& entry)
{
    const bool opened = image.Open(entry.path);
    std::lock_guard<std::mutex> lock(g_unreadableMutex);
    if (opened) {
        // A file that opens leaves the count, and is reported anew should it fail again later.
        g_unreadable.erase(entry.path.str());
        return true;
    }
    if (g_unreadable.insert(entry.path.str()).second)
        std::fprintf(stderr, "tilestitch: %s cannot be read as an image; skipped\n", entry.path.str().c_str());
    return false;
}

// A pass runs when a file name not seen before is listed (a file replaced by
// another keeps the count the same and is still seen).
bool newImagesListed(ImageCatalogue& images, const CString& folder)
{
    std::vector<CString> files;
    Fun_GetImageFileList(folder, files);
    return Fun_AddNewImages(images, files) > 0;
}

void toUtm(double longitude, double latitude, double& easting, double& northing)
{
    // The conversion works in place on a list, so the point is wrapped in one: x is the longitude
    // going in and the easting coming out.
    std::vector<FootprintPoint> p(1);
    p[0].x = longitude;
    p[0].y = latitude;
    Fun_ConvertPointsUTM(p, Fun_UtmZone(longitude), 1);
    easting = p[0].x;
    northing = p[0].y;
}

// Yaw, pitch and roll from the XMP items named by the caller; false (with
// the message) when the image has no XMP packet.
bool readAttitude(const CRasterImage& image, const CString& yawName, const CString& pitchName,
                  const CString& rollName, double& yaw, double& pitch, double& roll)
{
    // -999 survives only where the reads set nothing, which is how a missing XMP packet is told
    // from a missing item, which reads as 0.
    yaw = pitch = roll = -999.0;
    // Cameras write the attitude as attributes (name="12.5"), other writers
    // as elements (<name>12.5</name>); an item missing in one form reads as
    // 0, so the element form is asked for the items that read 0.
    auto read = [&](const CString& name, double& value) {
        Fun_ReadXmpAttributeValue(image.dataset, value, name);
        // A true 0 in the attribute form also takes this second look. A value still at -999 does
        // not, and is caught by the test below.
        if (value == 0)
            Fun_ReadXmpElementValue(image.dataset, value, name);
    };
    read(yawName, yaw);
    read(pitchName, pitch);
    read(rollName, roll);
    if (yaw == -999.0 || pitch == -999.0 || roll == -999.0) {
        ShowError(kNoPose);
        return false;
    }
    return true;
}

// For the steps, Skip moves on to the next image while Fail ends the whole pass.
enum class Frame { Use, Skip, Fail };

// The attitude and position of an open image: Skip when it is tilted beyond
// the limits, Fail (with the message) when it has no attitude.
Frame readFramePose(const CRasterImage& image, const CString& yawName, const CString& pitchName,
                    const CString& rollName, double maxPitch, double maxRoll, FramePose& pose)
{
    if (!readAttitude(image, yawName, pitchName, rollName, pose.yaw, pose.pitch, pose.roll))
        return Frame::Fail;
    // Pitch is 90 or -90 when looking straight down, so its distance from 90 is what counts. The
    // test comes before the position is read, so a skipped image leaves the position in pose as
    // the caller set it.
    if (std::fabs(90 - std::fabs(pose.pitch)) > maxPitch || std::fabs(pose.roll) > maxRoll)
        return Frame::Skip;
    Fun_ReadExifPosition(image.dataset, pose.longitude, pose.latitude, pose.altitude);
    return Frame::Use;
}

} // namespace

bool MosaicJob::OverlayStep(HWND hwnd, CString inputFolder, CString outputPath, double srcGsd, double dstGsd,
                            CString yawName, CString pitchName, CString rollName, double maxPitch, double maxRoll)
{
    if (!newImagesListed(images, inputFolder))
        return false;
    for (auto& [path, entry] : images) {
        if (entry.processed)
            continue;
        CRasterImage image;
        if (!openedOrSkipped(image, entry))
            continue;
        FramePose pose{};
        const Frame frame = readFramePose(image, yawName, pitchName, rollName, maxPitch, maxRoll, pose);
        // Returning false makes the polling loop count the pass as idle and wait, even if images
        // earlier in the pass were placed.
        if (frame == Frame::Fail)
            return false;
        // The image keeps its unprocessed mark, so every later pass that runs opens and judges it
        // again.
        if (frame == Frame::Skip)
            continue;
        // Closed first, because overlayOne works on the same file by its path.
        image.Close();
        // A missing XMP item reads as 0, so a yaw of exactly 0 is taken as missing too.
        if (pose.longitude == 0 || pose.latitude == 0 || pose.yaw == 0) {
            ShowError(kNoPose);
            return false;
        }
        if (overlayOne(entry, outputPath, pose.yaw, pose.longitude, pose.latitude, srcGsd, dstGsd) == kOverlayDone)
            SendStatus(hwnd, kStatusOverlay, 1, "光学航片叠加");
    }
    return true;
}

// Places one image and settles whether it is finished. A failed write leaves it unprocessed just
// as an unreadable file does, so a later pass can try again.
int MosaicJob::overlayOne(ImageInfor& entry, const CString& outputPath, double yaw, double longitude,
                          double latitude, double srcGsd, double dstGsd)
{
    GeoOrigin origin;
    const int r = Fun_OverlayImage(entry.path, outputPath, yaw, longitude, latitude, srcGsd, dstGsd, overlayExtent,
                                   origin);
    // Unreadable images wait for a later pass (they may still be arriving);
    // refused and unsupported ones are done with.
    if (r != kOverlayUnreadable && r != kOverlayWriteFailed)
        entry.processed = true;
    return r;
}

// Lets through images flown on about the same or the opposite course as the last accepted one, and
// drops those taken in between, as in a turn. The first image passes whatever its heading, because
// lastHeading is then -999.
bool MosaicJob::headingPasses(double yaw, double maxYaw)
{
    // With lastHeading 10 and maxYaw 15, a yaw of 195 differs by 185 and passes as the opposite
    // course (165 to 195). A yaw of 358 differs by 348 and passes as the same course across north
    // (345 to 375). A yaw of 100 differs by 90 and is refused.
    const double d = std::fabs(yaw - lastHeading);
    if (!(lastHeading == -999.0 || d <= 10 || (d >= 180 - maxYaw && d <= 180 + maxYaw) ||
          (d >= 360 - maxYaw && d <= 360 + maxYaw)))
        return false;
    // Only an accepted heading becomes the reference, so a slow turn cannot creep through in small
    // steps beyond the 10 degrees.
    lastHeading = yaw;
    return true;
}

bool MosaicJob::MultiBandOverlayStep(CString inputFolder, CString outputPath, double srcGsd, double dstGsd,
                                     double maxPitch, double maxRoll, double maxYaw)
{
    if (!newImagesListed(images, inputFolder))
        return false;
    for (auto& [path, entry] : images) {
        if (entry.processed)
            continue;
        double altitude = -999, longitude = -999, latitude = -999, yaw = -999, pitch = -999, roll = -999;
        {
            // The inner block ends the image object's life before overlayOne works on the same
            // file.
            CRasterImage image;
            if (!openedOrSkipped(image, entry))
                continue;
            image.Close();
            image.OpenWithPose(path, altitude, longitude, latitude, yaw, pitch, roll);
        }
        // Here an untilted image has pitch 0, not 90 as in readFramePose. A pitch or roll left at
        // -999 counts as 999 degrees, so with ordinary limits the image is skipped without a
        // message.
        if (std::fabs(pitch) > maxPitch || std::fabs(roll) > maxRoll)
            continue;
        if (!headingPasses(yaw, maxYaw))
            continue;
        if (longitude == 0 || latitude == 0 || yaw == 0 || longitude == -999 || latitude == -999 || yaw == -999) {
            ShowError(kNoPose);
            return false;
        }
        overlayOne(entry, outputPath, yaw, longitude, latitude, srcGsd, dstGsd);
    }
    return true;
}

// Takes one image through the distance check, the window and the match. It returns 1 only at the
// third failure in a row; skipped images and single failures give 0. The caller keeps previous and
// failures between images, as each match depends on the result before it.
int MosaicJob::matchOne(const CString& path, const CString& outputPath, double longitude, double latitude,
                        double altitude, double distanceFactor, double focus, double pixelSize, double srcGsd,
                        double dstGsd, int feather, int band, int& previous, int& failures, bool& skipped)
{
    double easting = 0, northing = 0;
    toUtm(longitude, latitude, easting, northing);
    skipped = false;
    if (acceptedCount > 0 && !window.groundPositions.empty()) {
        const GroundPos& last = window.groundPositions.back();
        // The spacing grows with altitude: at 500, a factor of 0.01 asks for 5 and 0.03 for 15,
        // measured from the newest position in the window. A skipped image is not marked
        // processed, so a later pass may measure it again.
        if (std::hypot(easting - last.X, northing - last.Y) < altitude * distanceFactor) {
            skipped = true;
            return 0;
        }
    }
    ++acceptedCount;
    window.groundPositions.push_back({StemOf(path), easting, northing, altitude});
    // Marked before the match, so an image that fails is not tried again. The entry already
    // exists, so this adds nothing to the catalogue while the caller is looping over it.
    images[path].processed = true;
    // After a result 2 the newest image has left the window again, so the features are not shifted
    // for this one.
    if (acceptedCount > 2 && previous != 2)
        window.ShiftFeatureWindow();
    const int index = int(window.groundPositions.size()) - 1;
    const int r = Fun_MatchNewImage(path, outputPath, ReplaceExtension(outputPath, ".tfw"), index, window, focus,
                                    pixelSize, srcGsd, dstGsd, feather, previous, band);
    previous = r;
    // Result 1 gives up the oldest image and keeps the new one, whose matches then serve as the
    // previous pair for the next image.
    if (r == 1) {
        if (!window.windowImages.empty())
            window.windowImages.erase(window.windowImages.begin());
        window.groundPositions.erase(window.groundPositions.begin());
        window.previousPairMatches = window.currentPairMatches;
    } else if (r == 2) {
        // The image may have been dropped before it entered the window.
        if (!window.windowImages.empty() && window.windowImages.back().path == path)
            window.windowImages.pop_back();
        window.groundPositions.pop_back();
    }
    if (r == 1 || r == 2) {
        // Only an unbroken run counts: two failures, a success and two more failures do not stop
        // the job.
        if (++failures >= 3) {
            ShowError(kNoTransform);
            return 1;
        }
    } else {
        failures = 0;
    }
    return 0;
}

int MosaicJob::ImageMatchStep(HWND hwnd, CString inputFolder, CString outputPath, double& focus, double pixelSize,
                              double srcGsd, double dstGsd, CString yawName, CString pitchName, CString rollName,
                              double maxPitch, double maxRoll, int feather)
{
    // For this step 0 means the job goes on, and pollInt also counts it towards its limit; only 1
    // stops the job.
    if (!newImagesListed(images, inputFolder))
        return 0;
    // Both start afresh with each pass while the window carries over, so the three failures that
    // stop a job must fall within one pass.
    int previous = 0, failures = 0;
    for (auto& [path, entry] : images) {
        if (entry.processed)
            continue;
        CRasterImage image;
        if (!openedOrSkipped(image, entry))
            continue;
        FramePose pose{};
        const Frame frame = readFramePose(image, yawName, pitchName, rollName, maxPitch, maxRoll, pose);
        if (frame == Frame::Fail)
            return 0;
        if (frame == Frame::Skip)
            continue;
        const double longitude = pose.longitude, latitude = pose.latitude, altitude = pose.altitude;
        if (longitude == 0 || latitude == 0 || altitude == 0) {
            ShowError(kNoPose);
            return 0;
        }
        // A focal length given by the caller wins over the EXIF value, which is read only while
        // focus is still 0.
        if (focus == 0)
            Fun_ReadExifFocalLength(image.dataset, focus);
        if (focus == 0) {
            ShowError(kNoFocal);
            return 0;
        }
        image.Close();
        bool skipped = false;
        const int stop = matchOne(path, outputPath, longitude, latitude, altitude, 0.01, focus, pixelSize, srcGsd,
                                  dstGsd, feather, 0, previous, failures, skipped);
        // The 1 goes up through pollInt, which ends the job and makes the entry point return
        // false.
        if (stop)
            return 1;
        // Reported only for an image that matched, and only once the window holds at least two
        // transforms.
        if (!skipped && previous == 0 && window.imageTransforms.size() >= 2)
            SendStatus(hwnd, kStatusLocalMosaic, 2, "光学局部平差拼接");
    }
    return 0;
}

int MosaicJob::MultiBandMatchStep(CString inputFolder, CString outputPath, double& focus, double pixelSize,
                                  double srcGsd, double dstGsd, double maxPitch, double maxRoll, double maxYaw,
                                  int feather)
{
    if (!newImagesListed(images, inputFolder))
        return 0;
    int previous = 0, failures = 0;
    for (auto& [path, entry] : images) {
        if (entry.processed)
            continue;
        CRasterImage image;
        if (!openedOrSkipped(image, entry))
            continue;
        image.Close();
        if (focus == 0)
            image.ReadExifNumber(path, focus, "EXIF_FocalLength");
        if (focus == 0) {
            ShowError(kNoFocal);
            return 0;
        }
        double base = -1;
        image.ReadExifNumber(path, base, "basicBand");
        // The -1 survives when the item is absent and selects band 1. The call to matchOne raises
        // anything lower to 1, so a stored 0 also becomes 1, while 3 stays 3.
        const int band = base == -1 ? 1 : int(base);
        double altitude = -999, longitude = -999, latitude = -999, yaw = -999, pitch = -999, roll = -999;
        image.OpenWithPose(path, altitude, longitude, latitude, yaw, pitch, roll);
        image.Close();
        // Tested ahead of the tilt limits, so an unread pitch or roll is reported here and not
        // passed over as too steep.
        if (altitude == -999 || longitude == -999 || latitude == -999 || yaw == -999 || pitch == -999 || roll == -999) {
            ShowError(kNoPose);
            return 0;
        }
        if (std::fabs(pitch) > maxPitch || std::fabs(roll) > maxRoll)
            continue;
        // Has to follow the tilt test: a heading that passes becomes the new reference, and an
        // image refused for tilt must not set it.
        if (!headingPasses(yaw, maxYaw))
            continue;
        bool skipped = false;
        // The factor 0.03 asks for three times the spacing that ImageMatchStep uses at the same
        // altitude.
        if (matchOne(path, outputPath, longitude, latitude, altitude, 0.03, focus, pixelSize, srcGsd, dstGsd, feather,
                     std::max(1, band), previous, failures, skipped))
            return 1;
    }
    return 0;
}
