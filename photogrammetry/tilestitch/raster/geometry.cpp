/*
 * Maps image corners and borders through 3x3 transforms and derives from them the sizes, extents
 * and footprints needed to lay out a mosaic. Most functions share one path: list the corners of a
 * rectangle, send each through MapPoint and collect the results in a Bounds box. Extents become
 * pixel counts by dividing by the pixel size and dropping the fraction. The transforms are
 * row-major arrays of nine doubles owned by the caller, and several functions take index 1 without
 * checking that it exists.
 */
#include "tilestitch/MosaicGeometry.h"

#include "tilestitch/CoordConvert.h"

#include <cmath>
#include <cstdlib>

// Inverts the n x n row-major matrix in place by Gauss-Jordan elimination, without a second
// matrix. Rows are not swapped, so a zero pivot returns false even for the invertible {0, 1, 1,
// 0}, and m is then left partly changed. Example: {2, 1, 1, 1} becomes {0.5, 0.5, -0.5, 0.5} after
// the first pass and {1, -1, -1, 2} after the second.
bool Fun_InvertMatrix(double* m, int n)
{
    for (int i = 0; i < n; ++i) {
        const double p = m[i * n + i];
        if (p == 0)
            return false;
        for (int k = 0; k < n; ++k)
            if (k != i)
                m[k * n + i] = -m[k * n + i] / p;
        m[i * n + i] = 1.0 / p;
        // This update needs the negated column from above but row i still unscaled, so row i is
        // scaled last.
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < n; ++l)
                if (k != i && l != i)
                    m[k * n + l] += m[i * n + l] * m[k * n + i];
        for (int l = 0; l < n; ++l)
            if (l != i)
                m[i * n + l] *= m[i * n + i];
    }
    return true;
}

namespace tilestitch {

// Divides by the projective term w, which is 1 for an affine H whose last row is 0, 0, 1. A point
// with w = 0 gives infinity or NaN.
void MapPoint(const double* H, double x, double y, double& outX, double& outY)
{
    const double w = H[6] * x + H[7] * y + H[8];
    outX = (H[0] * x + H[1] * y + H[2]) / w;
    outY = (H[3] * x + H[4] * y + H[5]) / w;
}

} // namespace tilestitch

using tilestitch::MapPoint;

namespace {

// The box starts inside out, so the first point added sets all four sides. That holds only for
// coordinates between -start and start. A NaN coordinate changes nothing, because std::max and
// std::min keep their first argument when the comparison is false.
struct Bounds
{
    double maxX, minX, maxY, minY;
    explicit Bounds(double start) : maxX(-start), minX(start), maxY(-start), minY(start) {}
    void add(double x, double y)
    {
        maxX = std::max(maxX, x);
        minX = std::min(minX, x);
        maxY = std::max(maxY, y);
        minY = std::min(minY, y);
    }
};

void addCorners(Bounds& b, const double* H, double W, double Hh)
{
    const double corners[4][2] = {{0, Hh}, {W, Hh}, {0, 0}, {W, 0}};
    for (const auto& c : corners) {
        double x, y;
        MapPoint(H, c[0], c[1], x, y);
        b.add(x, y);
    }
}

} // namespace

// Every image's size goes with its own transform (the images of one job
// have one size, so this equals the original pairing).
ImageSize Fun_GetMosaicExtent(std::vector<ImageSize> sizes, const std::vector<const double*>& transforms,
                              double& minX, double& minY, double pixelSize)
{
    Bounds b(999999999.0);
    const size_t n = std::min(sizes.size(), transforms.size());
    // With nothing to measure the size is empty and minX and minY keep the caller's values.
    if (n == 0 || pixelSize == 0)
        return {};
    for (size_t i = 0; i < n; ++i)
        addCorners(b, transforms[i], sizes[i].width, sizes[i].height);
    minX = b.minX;
    minY = b.minY;
    // The fraction is cut off: a span of 1005 at pixel size 10 gives 100 columns.
    return {int32_t((b.maxX - b.minX) / pixelSize), int32_t((b.maxY - b.minY) / pixelSize)};
}

// Extends the plain extent by the base image, whose corners are ground coordinates and go through
// transforms[1]. With fewer than two transforms it returns an empty size and leaves minX and minY
// alone.
ImageSize Fun_GetMosaicExtentBase(double originX, double originY, ImageSize base, std::vector<ImageSize> sizes,
                                  const std::vector<const double*>& transforms, double& minX, double& minY,
                                  double basePixelSize, double pixelSize)
{
    Bounds b(999999999.0);
    if (transforms.size() < 2 || pixelSize == 0)
        return {};
    for (size_t i = 0; i < sizes.size() && i < transforms.size(); ++i)
        addCorners(b, transforms[i], sizes[i].width, sizes[i].height);
    const double w = base.width * basePixelSize, h = base.height * basePixelSize;
    // Ground y falls as rows go down: origin (100, 900) with 1000 x 500 pixels of 0.5 reaches
    // (600, 650).
    const double corners[4][2] = {{originX, originY}, {originX + w, originY}, {originX, originY - h},
                                  {originX + w, originY - h}};
    for (const auto& c : corners) {
        double x, y;
        MapPoint(transforms[1], c[0], c[1], x, y);
        b.add(x, y);
    }
    minX = b.minX;
    minY = b.minY;
    return {int32_t((b.maxX - b.minX) / pixelSize), int32_t((b.maxY - b.minY) / pixelSize)};
}

void Fun_GetWarpSize(int width, int height, const std::vector<const double*>& transforms, int& columns, int& rows,
                     double pixelSize)
{
    Bounds b(999999999.0);
    const double corners[4][2] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    for (const auto& c : corners) {
        double x, y;
        MapPoint(transforms[1], c[0], c[1], x, y);
        b.add(x, y);
    }
    if (pixelSize != 0) {
        columns = int((b.maxX - b.minX) / pixelSize);
        rows = int((b.maxY - b.minY) / pixelSize);
    } else {
        columns = int(std::fabs(b.maxX) + std::fabs(b.minX));
        rows = int(std::fabs(b.maxY) + std::fabs(b.minY));
    }
}

// Appends the mapped border of the image, inset by mx and my, walking the sides in the order 1 to
// 4 without clearing the vector first. Sides 1 and 2 leave out their end point, sides 3 and 4
// include it, so both corners at x = mx appear twice. With W = 100, H = 60 and margins of 10, the
// sides give 80, 40, 81 and 41 points.
void Fun_TraceWarpBorder(std::vector<BorderPoint>& border, double mx, double my,
                         const std::vector<const double*>& transforms, int W, int H)
{
    const double* T = transforms[1];
    auto add = [&](int X, int Y, int edge) {
        BorderPoint p;
        MapPoint(T, X, Y, p.x, p.y);
        p.edge = edge;
        border.push_back(p);
    };
    for (int X = int(mx); X < W - mx; ++X)
        add(X, int(my), 1);
    for (int Y = int(my); Y < H - my; ++Y)
        add(int(W - mx), Y, 2);
    for (int X = int(W - mx); X >= mx; --X)
        add(X, int(H - my), 3);
    for (int Y = int(H - my); Y >= my; --Y)
        add(int(mx), Y, 4);
}

void Fun_GetFootprint(const RasterWindow& w, const std::vector<const double*>& transforms, Extent4& e, int index)
{
    Bounds b(9999999.0);
    const double W = w.width, H = w.height;
    const double corners[4][2] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
    for (const auto& c : corners) {
        double x, y;
        // Flips y to count from the bottom: for H = 100 the corner values 0 and 100 become 99 and
        // -1. The window's own offset takes no part.
        MapPoint(transforms[size_t(index)], c[0], H - c[1] - 1, x, y);
        b.add(x, y);
    }
    // The order is maximum before minimum, x before y, in all the footprint functions.
    e = {b.maxX, b.minX, b.maxY, b.minY};
}

void Fun_GetFootprintGeo(const RasterWindow& w, const std::vector<const double*>& transforms, double s, double x0,
                         double y0, Extent4& e, int index)
{
    Bounds b(9999999.0);
    const double corners[4][2] = {{x0, y0}, {x0, y0 - w.height * s}, {x0 + w.width * s, y0 - w.height * s},
                                  {x0 + w.width * s, y0}};
    for (const auto& c : corners) {
        double x, y;
        MapPoint(transforms[size_t(index)], c[0], c[1], x, y);
        b.add(x, y);
    }
    e = {b.maxX, b.minX, b.maxY, b.minY};
}

// Turns the window about its centre by an angle in radians, so the results are relative to that
// centre. A 4 x 2 window turned by a quarter circle has its corner (0, 0) at (1, -2) and a box 2
// wide and 4 high. The corners are appended to what the vector holds.
void Fun_GetRotatedFootprint(const RasterWindow& w, double angle, Extent4& e, std::vector<FootprintPoint>& corners)
{
    Bounds b(999999999.0);
    const double W = w.width, H = w.height;
    const double pts[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    for (const auto& p : pts) {
        const double dx = p[0] - 0.5 * W, dy = p[1] - 0.5 * H;
        FootprintPoint f;
        f.x = std::cos(angle) * dx - std::sin(angle) * dy;
        f.y = std::sin(angle) * dx + std::cos(angle) * dy;
        corners.push_back(f);
        b.add(f.x, f.y);
    }
    e = {b.maxX, b.minX, b.maxY, b.minY};
}

// For kind 1 a point holds longitude in x and latitude in y, in degrees. A point that fails to
// convert keeps its old values.
void Fun_ConvertPointsUTM(std::vector<FootprintPoint>& points, int zone, int kind)
{
    for (size_t i = 0; i < points.size(); ++i) {
        CCoordConvert c;
        // Later points can reuse the PROJ pair although each has a new converter, because the pair
        // belongs to the process and not to the converter.
        const int reuse = i == 0 ? 0 : 1;
        double a = points[i].x, b = points[i].y;
        if (kind == 1 && c.UTM_LB_to_XY(1984, points[i].x, points[i].y, zone, a, b, reuse) == 1) {
            points[i].x = a;
            points[i].y = b;
        } else if (kind == 2 && c.UTM_XY_to_LB(1984, points[i].x, points[i].y, zone * 6 - 183, zone, a, b, reuse) == 1) {
            points[i].x = a;
            points[i].y = b;
        }
    }
}

int Fun_UtmZone(double longitude)
{
    // Both branches are the same formula, arranged so that the value cut to int is positive: 117
    // gives 50.5 and zone 50, -75 gives 18.5 and zone 18. Longitudes from -180 up to but not
    // including 180 give zones 1 to 60.
    return longitude < 0 ? int((longitude + 180) / 6 + 1) : int(longitude / 6 + 31);
}
