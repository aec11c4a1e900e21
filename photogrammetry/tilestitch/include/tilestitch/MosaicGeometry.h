// Geometry routines of the mosaics: matrix inversion, mapped corners and
// borders of images, extents and output sizes, rotated footprints and the
// conversion of point lists between geographic and UTM coordinates.
//
// A transform is nine doubles, row-major: (X, Y) maps to
// ((H0 X + H1 Y + H2) / w, (H3 X + H4 Y + H5) / w), w = H6 X + H7 Y + H8.
#pragma once

#include "tilestitch/Raster.h"

#include <vector>

// Inverts the n x n row-major matrix in place by Gauss-Jordan elimination
// without pivot search; false (matrix partly transformed) at a zero pivot.
TILESTITCH_EXPORT bool Fun_InvertMatrix(double* m, int n);

struct ImageSize
{
    int32_t width = 0, height = 0;
};

// Border point of Fun_TraceWarpBorder: the mapped point and its edge (1 top,
// 2 right, 3 bottom, 4 left).
struct BorderPoint
{
    double x = 0, y = 0;
    double zero = 0;
    int32_t edge = 0;
};

// Footprint corner of Fun_GetRotatedFootprint.
struct FootprintPoint
{
    double x = 0, y = 0, z = 0, a = 0, b = 0;
};

// Extents in the order maximum x, minimum x, maximum y, minimum y.
struct Extent4
{
    double maxX = 0, minX = 0, maxY = 0, minY = 0;
};

namespace tilestitch {

// (x, y) through H with the homogeneous division.
TILESTITCH_EXPORT void MapPoint(const double* H, double x, double y, double& outX, double& outY);

} // namespace tilestitch

// Output size (columns, rows) of all images mapped by their transforms at
// the pixel size; minimum x and y returned. An empty list gives 0 x 0.
TILESTITCH_EXPORT ImageSize Fun_GetMosaicExtent(std::vector<ImageSize> sizes, const std::vector<const double*>& transforms,
                                                double& minX, double& minY, double pixelSize);
// The same with a georeferenced base image mapped by transforms[1].
TILESTITCH_EXPORT ImageSize Fun_GetMosaicExtentBase(double originX, double originY, ImageSize base,
                                                    std::vector<ImageSize> sizes,
                                                    const std::vector<const double*>& transforms, double& minX,
                                                    double& minY, double basePixelSize, double pixelSize);
TILESTITCH_EXPORT void Fun_GetWarpSize(int width, int height, const std::vector<const double*>& transforms,
                                       int& columns, int& rows, double pixelSize);
TILESTITCH_EXPORT void Fun_TraceWarpBorder(std::vector<BorderPoint>& border, double mx, double my,
                                           const std::vector<const double*>& transforms, int width, int height);
// Footprint of the window's pixels (rows counted upward) under transforms[index].
TILESTITCH_EXPORT void Fun_GetFootprint(const RasterWindow& w, const std::vector<const double*>& transforms,
                                        Extent4& extent, int index);
// Footprint of a georeferenced raster (origin = upper-left corner).
TILESTITCH_EXPORT void Fun_GetFootprintGeo(const RasterWindow& w, const std::vector<const double*>& transforms,
                                           double pixelSize, double originX, double originY, Extent4& extent,
                                           int index);
TILESTITCH_EXPORT void Fun_GetRotatedFootprint(const RasterWindow& w, double angle, Extent4& extent,
                                               std::vector<FootprintPoint>& corners);
// kind 1: (longitude, latitude) to (easting, northing) in the zone; kind 2
// back. The first two values of each record are converted in place.
TILESTITCH_EXPORT void Fun_ConvertPointsUTM(std::vector<FootprintPoint>& points, int zone, int kind);
// UTM zone of a longitude: trunc((L + 180) / 6 + 1) west of Greenwich,
// trunc(L / 6 + 31) east of it.
TILESTITCH_EXPORT int Fun_UtmZone(double longitude);
