// Test double of libTilestitch.so: records every call; the status-window
// calls send their status message (2124, 2224, 2324) a scripted number of
// times to the window they were given, from the calling thread.
#include "doublerecorder.h"

#include <compat/messagebox.h>
#include <compat/winmsg.h>

#include <atomic>

// Defines TilestitchDouble_count, _call, _thread and _reset; the reset leaves the scripted sends
// and box text as they are.
DOUBLE_RECORDER(TilestitchDouble)

namespace {
// One message per call unless a test asks for another number.
std::atomic<int> g_sends{1};

// Runs on the caller's thread, so the exported function returns only after its last send. The
// count is read anew each round, so a change takes effect during a run; 0 or less sends nothing.
void status(HWND hwnd, UINT message)
{
    for (int i = 0; i < g_sends; ++i)
        compat::SendTextRecord(hwnd, message, 1, "status");
}
} // namespace

DOUBLE_EXPORT void TilestitchDouble_setSends(int n)
{
    g_sends = n;
}

// A text that fnTilestitch then says through compat's message boxes (empty: none).
std::mutex g_boxMutex;
std::string g_box;
// The text stays set, so each later fnTilestitch says it again until an empty one is given. It is
// copied and must not be null.
DOUBLE_EXPORT void TilestitchDouble_setBox(const char* text)
{
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_box = text;
}

// Keeps a fixed order: the call is recorded, then the box is shown, then the status messages go
// out. A test that sees the box or a message can therefore already read the call.
DOUBLE_EXPORT bool fnTilestitch(HWND hwnd, const char* in, const char* out, double src, double dest, const char* yaw,
                                const char* pitch, const char* roll, double maxPitch, double maxRoll, double wait)
{
    recorder::record("fnTilestitch", hwnd, in, out, src, dest, yaw, pitch, roll, maxPitch, maxRoll, wait);
    std::string box;
    {
        // Copies the text and lets go of the lock before the box is shown; a box may wait for its
        // answer, and holding the lock would block setBox for that time.
        std::lock_guard<std::mutex> lock(g_boxMutex);
        box = g_box;
    }
    if (!box.empty())
        AfxMessageBox(box.c_str(), MB_OK | MB_ICONERROR);
    status(hwnd, 2124);
    return true;
}

// Like fnTilestitch but without the scripted box, and with a status message of its own, 2224.
DOUBLE_EXPORT bool Fun_ImageMatch(HWND hwnd, const char* in, const char* out, double pixel, double src, double dest,
                                  const char* yaw, const char* pitch, const char* roll, double focus, double maxPitch,
                                  double maxRoll, int feather, double wait)
{
    recorder::record("Fun_ImageMatch", hwnd, in, out, pixel, src, dest, yaw, pitch, roll, focus, maxPitch, maxRoll,
                     feather, wait);
    status(hwnd, 2224);
    return true;
}

// Needs six doubles in pose and three in camera, all read here. With a non-empty image four bytes
// of pixels are read whatever `bands` says: 10, 20, 30, 255 are recorded as "10/20/30/255". An
// empty image gives "-" and pixels is not touched.
DOUBLE_EXPORT bool ImageMosaic_Kernel(HWND hwnd, const unsigned char* pixels, int width, int height, int bands,
                                      const double* pose, const char* out, const double* camera, double dest,
                                      double maxPitch, double maxRoll, int feather)
{
    // The first pixel's bytes stand for the buffer.
    const std::string first = width * height > 0
                                  ? std::to_string(pixels[0]) + "/" + std::to_string(pixels[1]) + "/" +
                                        std::to_string(pixels[2]) + "/" + std::to_string(pixels[3])
                                  : "-";
    recorder::record("ImageMosaic_Kernel", hwnd, first.c_str(), width, height, bands, pose[0], pose[1], pose[2],
                     pose[3], pose[4], pose[5], out, camera[0], camera[1], camera[2], dest, maxPitch, maxRoll, feather);
    status(hwnd, 2324);
    return true;
}

// Has no window parameter, so it sends no status and setSends does not affect it; the same holds
// for the functions below.
DOUBLE_EXPORT bool fnMuliBandTilestitch(const char* in, const char* out, double src, double dest, double maxPitch,
                                        double maxRoll, double maxYaw, double wait)
{
    recorder::record("fnMuliBandTilestitch", in, out, src, dest, maxPitch, maxRoll, maxYaw, wait);
    return true;
}

DOUBLE_EXPORT bool Fun_MultiBandMatch(const char* in, const char* out, double pixel, double src, double dest,
                                      double focus, double maxPitch, double maxRoll, double maxYaw, int feather,
                                      double wait)
{
    recorder::record("Fun_MultiBandMatch", in, out, pixel, src, dest, focus, maxPitch, maxRoll, maxYaw, feather, wait);
    return true;
}

DOUBLE_EXPORT bool Fun_CombinMutiBand(const char* in, const char* out, int begin, int end, const char* yaw,
                                      const char* pitch, const char* roll, double scale, const char* position,
                                      const char* band, double maxPitch, double maxRoll, double maxYaw, double wait)
{
    recorder::record("Fun_CombinMutiBand", in, out, begin, end, yaw, pitch, roll, scale, position, band, maxPitch,
                     maxRoll, maxYaw, wait);
    return true;
}

// Returns true without writing anything to `out`, as the other calls here do, so a test that needs
// a result file must make it itself.
DOUBLE_EXPORT bool Fun_CaculateIndexImage(const char* in, const char* out, int type)
{
    recorder::record("Fun_CaculateIndexImage", in, out, type);
    return true;
}
