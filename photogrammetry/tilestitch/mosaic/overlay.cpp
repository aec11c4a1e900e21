// Overlay mosaic: images laid by GPS position and heading, newest on top.
#include "canvas.h"

#include "tilestitch/CoordConvert.h"
#include "tilestitch/Mosaic.h"

#include "compat/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tilestitch;

double Fun_MaxMosaicPixels()
{
    if (const char* v = std::getenv("TILESTITCH_MAX_MOSAIC_PIXELS")) {
        const double n = std::strtod(v, nullptr);
        if (n > 0)
            return n;
    }
    return 1073741824.0;
}

bool Fun_WriteWorldFile(CString path, double g, double left, double top)
{
    return WriteWorldFileCentre(path, g, left, top);
}

bool Fun_ReadWorldFile(CString path, double& g, double& left, double& top)
{
    return ReadWorldFileCorner(path, g, left, top);
}

namespace {

// The columns [first, last] of a target row, for which the source position
// x = Ri0 * a + c (a = (e0 + j * g) / s) may fall in [0, W): a bound of the
// exact test made per pixel, with a pixel to spare on each side.
void columnsInside(double Ri0, double c, int W, double e0, double g, double s, int w, int& first, int& last)
{
    first = 0;
    last = w - 1;
    if (std::fabs(Ri0) < 1e-12)
        return; // x does not change along the row
    double a0 = (0.0 - c) / Ri0, a1 = (double(W) - c) / Ri0;
    if (a0 > a1)
        std::swap(a0, a1);
    const double j0 = (a0 * s - e0) / g, j1 = (a1 * s - e0) / g;
    if (!(j1 >= -2.0) || !(j0 <= w + 2.0)) {
        first = 0;
        last = -1;
        return;
    }
    first = std::max(first, int(std::floor(j0)) - 2);
    last = std::min(last, int(std::ceil(j1)) + 2);
}

// Target pixel (j, i) of a window whose pixel (0, 0) centre lies (e0, s0)
// metres east and south of the image centre samples the source pixel under
// it: nearest neighbour, pixel centres on both sides. put(from, to) takes the
// source pixel's samples into the target's; columns that cannot reach the
// source are skipped, the others tested pixel by pixel.
template <typename T, typename Put>
void resample(T* target, int w, int h, int bands, const T* source, int W, int H, const double* Ri, double s, double g,
              double e0, double s0, Put put)
{
    for (int i = 0; i < h; ++i) {
        const double t = (s0 + i * g) / s;
        int first = 0, last = w - 1, yFirst = 0, yLast = w - 1;
        columnsInside(Ri[0], Ri[1] * t + W * 0.5, W, e0, g, s, w, first, last);
        columnsInside(Ri[2], Ri[3] * t + H * 0.5, H, e0, g, s, w, yFirst, yLast);
        first = std::max(first, yFirst);
        last = std::min(last, yLast);
        T* row = target + size_t(i) * size_t(w) * size_t(bands);
        for (int j = first; j <= last; ++j) {
            const double a = (e0 + j * g) / s;
            const double x = Ri[0] * a + Ri[1] * t + W * 0.5;
            if (!(x >= 0 && x < W))
                continue;
            const double y = Ri[2] * a + Ri[3] * t + H * 0.5;
            if (!(y >= 0 && y < H))
                continue;
            put(source + (size_t(int(y)) * size_t(W) + size_t(int(x))) * size_t(bands), row + size_t(j) * size_t(bands));
        }
    }
}

// The image resampled into its own window: every sample copied.
template <typename T>
void rotateResample(T* target, int w, int h, int bands, const T* source, int W, int H, const double* Ri, double s,
                    double g, double e0, double s0)
{
    resample(target, w, h, bands, source, W, H, Ri, s, g, e0, s0,
             [bands](const T* from, T* to) { std::copy(from, from + bands, to); });
}

// The image resampled straight onto a window of the mosaic: a sample of 0 is
// no data and keeps the mosaic's sample under it (newest on top otherwise),
// so no resampled copy of the image is made.
template <typename T>
void layOnto(T* mosaic, int w, int h, int bands, const T* source, int W, int H, const double* Ri, double s, double g,
             double e0, double s0)
{
    resample(mosaic, w, h, bands, source, W, H, Ri, s, g, e0, s0, [bands](const T* from, T* to) {
        for (int b = 0; b < bands; ++b)
            if (from[b] != 0)
                to[b] = from[b];
    });
}

struct Footprint
{
    ExtentRecord extent;
    double X0 = 0, Y0 = 0;
    int zone = 0;
};

Footprint footprintOf(int W, int H, double theta, double longitude, double latitude, double s)
{
    Extent4 e;
    std::vector<FootprintPoint> corners;
    Fun_GetRotatedFootprint({0, 0, W, H}, theta, e, corners);
    const double fw = std::fabs(e.minX) + std::fabs(e.maxX), fh = std::fabs(e.minY) + std::fabs(e.maxY);
    Footprint f;
    f.zone = Fun_UtmZone(longitude);
    std::vector<FootprintPoint> p(1);
    p[0].x = longitude;
    p[0].y = latitude;
    Fun_ConvertPointsUTM(p, f.zone, 1);
    f.X0 = p[0].x;
    f.Y0 = p[0].y;
    f.extent = {f.X0 + fw * 0.5 * s, f.Y0 + fh * 0.5 * s, f.X0 - fw * 0.5 * s, f.Y0 - fh * 0.5 * s};
    return f;
}

ExtentRecord unionOf(const ExtentRecord& a, const ExtentRecord& b)
{
    return {std::max(a.east, b.east), std::max(a.north, b.north), std::min(a.west, b.west), std::min(a.south, b.south)};
}

void fillOrigin(const ExtentRecord& u, double g, int zone, GeoOrigin& origin)
{
    CCoordConvert c;
    double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
    c.UTM_XY_to_LB(1984, u.west, u.north, zone * 6 - 183, zone, lon0, lat0, 0);
    c.UTM_XY_to_LB(1984, u.west + g, u.north - g, zone * 6 - 183, zone, lon1, lat1, 1);
    origin = {lon0, lat0, origin.zero, lon1 - lon0, lat0 - lat1};
}

template <typename T>
int overlay(const T* src, int W, int H, int bands, int bytes, const CString& output, double yaw, double longitude,
            double latitude, double s, double g, std::vector<ExtentRecord>& extent, GeoOrigin& origin)
{
    const double theta = yaw / 180 * 3.1415926536;
    double Ri[4] = {std::cos(theta), -std::sin(theta), std::sin(theta), std::cos(theta)};
    Fun_InvertMatrix(Ri, 2);
    const Footprint f = footprintOf(W, H, theta, longitude, latitude, s);
    const ExtentRecord u = extent.empty() ? f.extent : unionOf(extent[0], f.extent);
    if ((u.east - u.west) / g * ((u.north - u.south) / g) > Fun_MaxMosaicPixels()) {
        std::fprintf(stderr, "tilestitch: image at %.6f, %.6f left out: the mosaic would span %.0f x %.0f pixels\n",
                     longitude, latitude, (u.east - u.west) / g, (u.north - u.south) / g);
        return kOverlayTooLarge;
    }
    MosaicCanvas::Grid grid;
    grid.g = g;
    grid.bands = bands;
    grid.bytes = bytes;
    if (!extent.empty() && compat::FileExists(output)) {
        MosaicCanvas::Grid old;
        if (MosaicCanvas::Load(output, g, old)) {
            if (old.bands != bands || old.bytes != bytes)
                return kOverlayUnsupported;
            grid = old;
        }
    }
    // Pixels lie only inside the images laid so far.
    const double used[4] = {extent.empty() ? 0.0 : extent[0].west, extent.empty() ? 0.0 : extent[0].east,
                            extent.empty() ? 0.0 : extent[0].south, extent.empty() ? 0.0 : extent[0].north};
    if (!MosaicCanvas::Cover(output, grid, u.west, u.east, u.south, u.north, nullptr,
                             extent.empty() ? nullptr : used))
        return kOverlayWriteFailed;
    // Canvas pixels under the footprint, on the canvas grid.
    const int x0 = std::max(0, int(std::floor((f.extent.west - grid.left) / g)));
    const int y0 = std::max(0, int(std::floor((grid.top - f.extent.north) / g)));
    const int x1 = std::min(grid.width, int(std::ceil((f.extent.east - grid.left) / g)));
    const int y1 = std::min(grid.height, int(std::ceil((grid.top - f.extent.south) / g)));
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        // One window buffer serves every image of a run (no fresh zeroed
        // pages per image).
        thread_local std::vector<T> mosaic;
        mosaic.assign(size_t(w) * size_t(h) * size_t(bands), 0);
        const double e0 = grid.left + (x0 + 0.5) * g - f.X0, s0 = f.Y0 - (grid.top - (y0 + 0.5) * g);
        if (!MosaicCanvas::Read(output, grid, x0, y0, w, h, mosaic.data()))
            return kOverlayWriteFailed;
        layOnto(mosaic.data(), w, h, bands, src, W, H, Ri, s, g, e0, s0);
        if (!MosaicCanvas::Write(output, grid, x0, y0, w, h, mosaic.data()))
            return kOverlayWriteFailed;
    }
    if (!WriteWorldFileCentre(ReplaceExtension(output, ".tfw"), g, grid.left, grid.top))
        return kOverlayWriteFailed;
    extent.assign(1, u);
    fillOrigin(u, g, f.zone, origin);
    return kOverlayDone;
}

} // namespace

void Fun_RotateResample8(uint8_t* target, int w, int h, int bands, const uint8_t* source, int W, int H,
                         const double* Ri, double s, double g)
{
    rotateResample(target, w, h, bands, source, W, H, Ri, s, g, (0.5 - 0.5 * w) * g, (0.5 - 0.5 * h) * g);
}

void Fun_RotateResample16(uint16_t* target, int w, int h, int bands, const uint16_t* source, int W, int H,
                          const double* Ri, double s, double g)
{
    rotateResample(target, w, h, bands, source, W, H, Ri, s, g, (0.5 - 0.5 * w) * g, (0.5 - 0.5 * h) * g);
}

int Fun_OverlayImage(CString imagePath, CString outputPath, double yaw, double longitude, double latitude, double s,
                     double g, std::vector<ExtentRecord>& extent, GeoOrigin& origin)
{
    CRasterImage image;
    if (!image.Open(imagePath))
        return kOverlayUnreadable;
    if (image.bytesPerSample != 1 && image.bytesPerSample != 2)
        return kOverlayUnsupported;
    const RasterWindow all{0, 0, image.width, image.height};
    image.ReadWindow(all);
    if (image.bytesPerSample == 1)
        return overlay(image.data8.data(), image.width, image.height, image.bandCount, 1, outputPath, yaw, longitude,
                       latitude, s, g, extent, origin);
    return overlay(image.window16.data(), image.width, image.height, image.bandCount, 2, outputPath, yaw, longitude,
                   latitude, s, g, extent, origin);
}

int Fun_OverlayMemoryImage(const uint8_t* pixels, CString outputPath, double frameGsd, double yaw, double longitude,
                           double latitude, double g, GeoOrigin& origin, int bands, int width, int height,
                           std::vector<ExtentRecord>& extent)
{
    if (!pixels || bands <= 0 || width <= 0 || height <= 0)
        return kOverlayUnsupported;
    return overlay(pixels, width, height, bands, 1, outputPath, yaw, longitude, latitude, frameGsd, g, extent, origin);
}

bool Fun_FinishOverlay(CString outputPath, const std::vector<ExtentRecord>& extent, double g)
{
    MosaicCanvas::Grid grid;
    if (extent.empty() || !MosaicCanvas::Load(outputPath, g, grid))
        return false;
    const ExtentRecord& u = extent[0];
    if (!MosaicCanvas::Crop(outputPath, grid, u.west, u.east, u.south, u.north))
        return false;
    return WriteWorldFileCentre(ReplaceExtension(outputPath, ".tfw"), g, grid.left, grid.top);
}
