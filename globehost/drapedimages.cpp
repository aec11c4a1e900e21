/*
 * Turns raster files and coloured in-memory patches into RGBA images with four geographic corners.
 * Both file readers go through openRaster(), which supplies the dataset, its affine transform and
 * a reduced read size; they then read pixels at that size, place the corners from the full size
 * and copy the rows upside down. Patches skip GDAL and derive an equivalent transform from their
 * grid header. The image builders fill a local DrapedImage and assign it to the output as their
 * last step, so an early return leaves the caller's value alone.
 */
#include "drapedimages.h"

#include <patrolcore/Ko_Grids.h>
#include <patrolcore/SdiffData.h>

#include <earth/SpatialReference.h>

#include <compat/textcodec.h>

#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// All four corners are compared because a projected rectangle is usually tilted in longitude and
// latitude, so the westernmost corner may be the upper or the lower left one.
void DrapedImage::bounds(double& west, double& south, double& east, double& north) const
{
    west = std::min({lowerLeft.x(), lowerRight.x(), upperLeft.x(), upperRight.x()});
    east = std::max({lowerLeft.x(), lowerRight.x(), upperLeft.x(), upperRight.x()});
    south = std::min({lowerLeft.y(), lowerRight.y(), upperLeft.y(), upperRight.y()});
    north = std::max({lowerLeft.y(), lowerRight.y(), upperLeft.y(), upperRight.y()});
}

namespace drapedimages {

namespace {

void fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

// Reads GDAL's last error, so call it right after the failing call, before another GDAL call can
// replace the text.
std::string gdalReason()
{
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? std::string(m) : std::string("无法读取");
}

// The corners of a rectangle of the station's system, by the affine
// transform of its pixels (GDAL's order), in the geographic system.
bool corners(const double gt[6], double width, double height, const earth::SpatialReference* station,
             const earth::SpatialReference* geographic, DrapedImage& out, std::string* why)
{
    // px counts columns from the left edge and py rows from the top. With gt = {500000, 2, 0,
    // 3000000, 0, -2} and a 100 by 50 raster, the lower left (0, 50) is x 500000, y 2999900.
    // Non-finite results are refused even when the transform reports success.
    auto at = [&](double px, double py, osg::Vec2d& lonLat) {
        const osg::Vec3d p(gt[0] + px * gt[1] + py * gt[2], gt[3] + px * gt[4] + py * gt[5], 0);
        osg::Vec3d g;
        if (!station->transform(p, geographic, g) || !std::isfinite(g.x()) || !std::isfinite(g.y()))
            return false;
        lonLat.set(g.x(), g.y());
        return true;
    };
    // Runs from 0 to the full width and height, which are the outer pixel edges, not the pixel
    // centres.
    if (at(0, height, out.lowerLeft) && at(width, height, out.lowerRight) && at(0, 0, out.upperLeft)
        && at(width, 0, out.upperRight))
        return true;
    fail(why, "坐标无法转换到地理坐标");
    return false;
}

osg::ref_ptr<osg::Image> rgbaImage(int width, int height)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    // Zero alpha makes each pixel transparent until written; surfaceModel() relies on this when it
    // skips empty cells.
    std::memset(image->data(), 0, image->getTotalSizeInBytes());
    return image;
}

struct Raster
{
    GDALDatasetUniquePtr dataset;
    double gt[6] = {0, 1, 0, 0, 0, 1};
    int width = 0, height = 0;  // of the file
    int readWidth = 0, readHeight = 0;
};

bool openRaster(const std::string& path, Raster& r, std::string* why)
{
    GDALAllRegister();
    // Clears any older message so that gdalReason() reports on this file.
    CPLErrorReset();
    const std::string native = compat::NativePath(path);
    // The quiet handler stops GDAL printing the error but still lets it be recorded for
    // gdalReason().
    CPLPushErrorHandler(CPLQuietErrorHandler);
    r.dataset.reset(GDALDataset::Open(native.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    CPLPopErrorHandler();
    if (!r.dataset) {
        fail(why, "文件无法打开：" + path + "（" + gdalReason() + "）");
        return false;
    }
    r.width = r.dataset->GetRasterXSize();
    r.height = r.dataset->GetRasterYSize();
    if (r.width <= 0 || r.height <= 0 || r.dataset->GetRasterCount() < 1) {
        fail(why, "文件没有栅格：" + path);
        return false;
    }
    if (r.dataset->GetGeoTransform(r.gt) != CE_None) {
        fail(why, "文件没有地理参考（坐标或 .tfw）：" + path);
        return false;
    }
    // One scale serves both sides, which keeps the proportions. A 10000 by 4000 file has scale
    // 4.88 and is read as 2048 by 819; a 1000 by 500 file keeps its size. The lower bound of 1
    // saves very thin files: 100000 by 10 would otherwise get a height of 0.
    const double scale = std::max(1.0, double(std::max(r.width, r.height)) / maxSide);
    r.readWidth = std::max(1, int(r.width / scale));
    r.readHeight = std::max(1, int(r.height / scale));
    return true;
}

} // namespace

// corners() uses the system without a null check, so a caller must stop when this returns null.
const earth::SpatialReference* stationSystem(const std::string& projection, std::string* why)
{
    if (projection.empty()) {
        fail(why, "测站没有投影信息");
        return nullptr;
    }
    const earth::SpatialReference* srs = earth::SpatialReference::get(projection, "");
    if (!srs)
        fail(why, "测站的投影信息无法识别：" + projection);
    return srs;
}

// Passes over the heights twice: first to find their range, then to colour each against it. The
// range comes from the cells as read, so for a reduced file it covers the sampled cells only.
bool surfaceModel(const std::string& path, const earth::SpatialReference* station,
                  const earth::SpatialReference* geographic, DrapedImage& out, std::string* why)
{
    Raster r;
    if (!openRaster(path, r, why))
        return false;
    GDALRasterBand* band = r.dataset->GetRasterBand(1);
    int hasNodata = 0;
    const double nodata = band->GetNoDataValue(&hasNodata);
    std::vector<float> z(size_t(r.readWidth) * size_t(r.readHeight));
    // RasterIO's default nearest sampling picks existing cells, so no-data markers are not blended
    // into neighbouring heights.
    if (band->RasterIO(GF_Read, 0, 0, r.width, r.height, z.data(), r.readWidth, r.readHeight, GDT_Float32, 0, 0)
        != CE_None) {
        fail(why, "文件无法读取：" + path + "（" + gdalReason() + "）");
        return false;
    }
    // The no-data value is narrowed to float because the cells were: 0.1 as a double would not
    // equal its float copy. -9999 counts as empty even if the file declares no such value.
    auto empty = [&](float v) { return !std::isfinite(v) || (hasNodata && v == float(nodata)) || v == -9999.0f; };
    Ko_DsmData ramp;  // the surface model's colours over this file's range
    bool any = false;
    for (float v : z)
        if (!empty(v)) {
            // The first valid height sets both ends, so the ramp's initial limits play no part.
            // Heights 12, 5, 30 give 5 to 30.
            ramp.minz = any ? std::min(ramp.minz, double(v)) : v;
            ramp.maxz = any ? std::max(ramp.maxz, double(v)) : v;
            any = true;
        }
    if (!any) {
        fail(why, "文件没有高程值：" + path);
        return false;
    }
    DrapedImage d;
    // Takes the file's full size, not the read size, because the transform is per file pixel.
    if (!corners(r.gt, r.width, r.height, station, geographic, d, why))
        return false;
    d.image = rgbaImage(r.readWidth, r.readHeight);
    for (int row = 0; row < r.readHeight; ++row) {
        // Image rows count from the bottom: with 819 rows, file row 0 goes to image row 818.
        unsigned char* px = d.image->data(0, r.readHeight - 1 - row);  // GDAL's first row is the top
        for (int col = 0; col < r.readWidth; ++col, px += 4) {
            const float v = z[size_t(row) * r.readWidth + col];
            if (empty(v))
                continue;
            // Red is in the low byte: 0x332211 gives 0x11, 0x22, 0x33. The top byte is ignored and
            // alpha set to opaque.
            const uint32_t c = ramp.GetLinesColorWithH(v);
            px[0] = c & 0xFF;
            px[1] = (c >> 8) & 0xFF;
            px[2] = (c >> 16) & 0xFF;
            px[3] = 255;
        }
    }
    out = d;
    return true;
}

bool orthophoto(const std::string& path, const earth::SpatialReference* station,
                const earth::SpatialReference* geographic, DrapedImage& out, std::string* why)
{
    Raster r;
    if (!openRaster(path, r, why))
        return false;
    const int bands = r.dataset->GetRasterCount();
    bool ownAlpha = false;
    // Band 1 in each slot shows a file of one or two bands as grey.
    int map[4] = {1, 1, 1, 1};
    if (bands >= 3) {
        map[1] = 2;
        map[2] = 3;
    }
    // A fourth band of four is taken as alpha whatever its tag; with other counts the last band
    // must be tagged. Grey plus alpha gives {1, 1, 1, 2}, and five bands with an untagged last
    // give {1, 2, 3, 1}, where the fourth slot is read but not used.
    if (bands == 4 || (bands >= 2 && r.dataset->GetRasterBand(bands)->GetColorInterpretation() == GCI_AlphaBand)) {
        map[3] = bands;
        ownAlpha = true;
    }
    std::vector<unsigned char> pixels(size_t(r.readWidth) * size_t(r.readHeight) * 4);
    // Pixel interleaved, top row first.
    if (r.dataset->RasterIO(GF_Read, 0, 0, r.width, r.height, pixels.data(), r.readWidth, r.readHeight, GDT_Byte, 4,
                            map, 4, 4 * r.readWidth, 1, nullptr)
        != CE_None) {
        fail(why, "文件无法读取：" + path + "（" + gdalReason() + "）");
        return false;
    }
    DrapedImage d;
    if (!corners(r.gt, r.width, r.height, station, geographic, d, why))
        return false;
    d.image = rgbaImage(r.readWidth, r.readHeight);
    for (int row = 0; row < r.readHeight; ++row) {
        const unsigned char* src = pixels.data() + size_t(row) * r.readWidth * 4;
        unsigned char* px = d.image->data(0, r.readHeight - 1 - row);
        for (int col = 0; col < r.readWidth; ++col, src += 4, px += 4) {
            std::memcpy(px, src, 3);
            // One non-zero channel is enough to be opaque: (0, 0, 1) shows, (0, 0, 0) does not.
            px[3] = ownAlpha ? src[3] : ((src[0] | src[1] | src[2]) ? 255 : 0);
        }
    }
    out = d;
    return true;
}

bool anomalyPatch(const SdiffData& patch, const earth::SpatialReference* station,
                  const earth::SpatialReference* geographic, DrapedImage& out, std::string* why)
{
    // Negative counts become 0 before the cast, which would otherwise turn them into huge sizes.
    const size_t cells = size_t(std::max(patch.ncols, 0)) * size_t(std::max(patch.nrows, 0));
    // The exact size match keeps the memcpy below within both buffers. Writing !(cellsize > 0)
    // also rejects NaN.
    if (!patch.rgba || cells == 0 || patch.rgba->size() != cells * 4 || !(patch.cellsize > 0)) {
        fail(why, "异常 " + std::to_string(patch.index) + " 没有颜色");
        return false;
    }
    DrapedImage d;
    if (!patchCorners(patch, station, geographic, d, why))
        return false;
    d.image = rgbaImage(patch.ncols, patch.nrows);
    std::memcpy(d.image->data(), patch.rgba->data(), cells * 4);  // bottom row first, as the image's
    out = d;
    return true;
}

// The transform starts at the top edge and steps down. With yllcorner 100, cellsize 0.5 and 20
// rows the top is 110, and row edge 20 comes back to 100.
bool patchCorners(const SdiffData& patch, const earth::SpatialReference* station,
                  const earth::SpatialReference* geographic, DrapedImage& out, std::string* why)
{
    if (patch.ncols <= 0 || patch.nrows <= 0 || !(patch.cellsize > 0)) {
        fail(why, "异常 " + std::to_string(patch.index) + " 没有范围");
        return false;
    }
    // The sub-grid's lower-left corner and cell size, north up.
    const double gt[6] = {patch.xllcorner, patch.cellsize, 0, patch.yllcorner + double(patch.cellsize) * patch.nrows,
                          0, -double(patch.cellsize)};
    return corners(gt, patch.ncols, patch.nrows, station, geographic, out, why);
}

} // namespace drapedimages
