/*
 * Keeps a mosaic GeoTIFF on disk that can be extended, read and written by pixel window, and cut
 * down at the end. The caller holds a Grid with the raster's corner, pixel size and layout, and
 * every call relies on it matching the file. Growing and cropping build a temporary file, rename
 * it over the old one and only then change the Grid. Neither touches the world file, from which
 * Load takes the corner, so that has to be written separately after a change.
 */
#include "canvas.h"

#include "tilestitch/Raster.h"

#include "compat/files.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace tilestitch {

namespace {

GDALDataType typeOf(int bytes) { return bytes == 2 ? GDT_UInt16 : GDT_Byte; }

// The temporary file lies in the same folder so that the rename stays on one file system. The
// process id keeps parallel runs apart: out/m.tif in process 42 gives out/.m.tif.grow42.tif.
std::string tempBeside(const std::string& p)
{
    const size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    return folder + "." + name + ".grow" + std::to_string(getpid()) + ".tif";
}

GDALDatasetH createTiled(const std::string& path, int w, int h, int bands, int bytes)
{
    // Tiles suit access by window, and sparse storage saves the disk space of areas not yet
    // written. GDAL may switch to BigTIFF when the file could outgrow the classic format.
    char** options = nullptr;
    options = CSLSetNameValue(options, "TILED", "YES");
    options = CSLSetNameValue(options, "SPARSE_OK", "TRUE");
    options = CSLSetNameValue(options, "BIGTIFF", "IF_SAFER");
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), w, h, bands, typeOf(bytes), options);
    CSLDestroy(options);
    return ds;
}

// Transfers a window between the file and a pixel-interleaved buffer. The buffer row may be wider
// than the window, which lets clipped windows sit inside a larger block. With 3 bands of 2 bytes
// and a buffer width of 100, the steps are 6 bytes per pixel, 600 per row and 2 per band.
bool io(GDALDatasetH ds, GDALRWFlag flag, const MosaicCanvas::Grid& g, int x, int y, int w, int h, void* buffer,
        int bufferWidth)
{
    if (w <= 0 || h <= 0)
        return true;
    const int size = g.bytes;
    return GDALDatasetRasterIOEx(ds, flag, x, y, w, h, buffer, w, h, typeOf(g.bytes), g.bands, nullptr,
                                 int64_t(size) * g.bands, int64_t(size) * g.bands * bufferWidth, size,
                                 nullptr) == CE_None;
}

// Copies rows of src (grid a) into dst at offset (dx, dy), in strips.
bool copyInto(GDALDatasetH src, const MosaicCanvas::Grid& a, GDALDatasetH dst, int dx, int dy, int sx, int sy,
              int w, int h)
{
    if (w <= 0 || h <= 0)
        return true;
    // Limits the buffer to about 16 MB, but to no less than one row: 10000 pixels of 4 bytes give
    // strips of 419 rows.
    const int strip = std::max(1, int(16 * 1024 * 1024 / (int64_t(w) * a.bands * a.bytes + 1)));
    std::vector<uint8_t> buf(size_t(w) * size_t(std::min(strip, h)) * size_t(a.bands * a.bytes));
    for (int row = 0; row < h; row += strip) {
        const int n = std::min(strip, h - row);
        if (!io(src, GF_Read, a, sx, sy + row, w, n, buf.data(), w) ||
            !io(dst, GF_Write, a, dx, dy + row, w, n, buf.data(), w))
            return false;
    }
    return true;
}

// Cached blocks may reach the disk only on flush or close, so a full disk can show up as late as
// this. The check reads GDAL's last error, so the caller must reset it before starting work.
bool closeOk(GDALDatasetH ds)
{
    GDALFlushCache(ds);
    GDALClose(ds);
    return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

// New raster of grid `to` holding the part of the old raster (grid `from`)
// that falls in it, placed over path through a temporary file.
// The pixel window of `from` that bounds used (west, east, south, north), a
// pixel to spare on each side; the whole raster without it.
void usedWindow(const MosaicCanvas::Grid& from, const double* used, int& x0, int& y0, int& x1, int& y1)
{
    x0 = 0;
    y0 = 0;
    x1 = from.width;
    y1 = from.height;
    if (!used)
        return;
    // With the left edge at 1000, a pixel size of 0.5 and west at 1010.2, the quotient 20.4 is
    // floored to 20 and the spare pixel makes it 19. Rows count down from the top, so north sets
    // the first row.
    x0 = std::max(x0, int(std::floor((used[0] - from.left) / from.g)) - 1);
    x1 = std::min(x1, int(std::ceil((used[1] - from.left) / from.g)) + 1);
    y0 = std::max(y0, int(std::floor((from.top - used[3]) / from.g)) - 1);
    y1 = std::min(y1, int(std::ceil((from.top - used[2]) / from.g)) + 1);
}

// Both grids must agree in bands and sample size, because the strips are copied without
// conversion. If any step fails, the old file stays in place and the temporary one is removed.
bool relayout(const CString& path, const MosaicCanvas::Grid& from, const MosaicCanvas::Grid& to, int offX, int offY,
              bool haveOld, const double* used = nullptr)
{
    const std::string temp = tempBeside(path.str());
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool ok = false;
    if (GDALDatasetH dst = createTiled(temp, to.width, to.height, to.bands, to.bytes)) {
        ok = true;
        if (haveOld) {
            GDALDatasetH src = GDALOpen(path, GA_ReadOnly);
            ok = src != nullptr;
            if (src) {
                // old pixel (sx, sy) goes to new (sx + offX, sy + offY); only
                // the window that holds laid pixels is copied (the new raster
                // is sparse: what is not written reads as 0)
                int ux0 = 0, uy0 = 0, ux1 = 0, uy1 = 0;
                usedWindow(from, used, ux0, uy0, ux1, uy1);
                // A negative offset skips the old pixels that would fall left of or above the new
                // raster.
                const int sx = std::max({0, -offX, ux0}), sy = std::max({0, -offY, uy0});
                const int dx = sx + offX, dy = sy + offY;
                const int w = std::min({ux1 - sx, from.width - sx, to.width - dx});
                const int h = std::min({uy1 - sy, from.height - sy, to.height - dy});
                ok = copyInto(src, from, dst, dx, dy, sx, sy, w, h);
                GDALClose(src);
            }
        }
        // The new file must be closed before the rename to be complete; closing comes first in the
        // expression so that it also happens after a failed copy.
        ok = closeOk(dst) && ok;
    }
    CPLPopErrorHandler();
    if (ok)
        ok = std::rename(temp.c_str(), path.str().c_str()) == 0;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

} // namespace

// World files name the centre of the top left pixel, while the Grid uses its outer corner. A
// corner of (100, 200) with a pixel size of 0.5 is written as (100.25, 199.75).
bool WriteWorldFileCentre(const CString& path, double g, double left, double top)
{
    char text[256];
    std::snprintf(text, sizeof text, "%.18g\n0\n0\n%.18g\n%.18g\n%.18g\n", g, -g, left + 0.5 * g, top - 0.5 * g);
    return compat::ReplaceFile(path, std::string(text));
}

bool ReadWorldFileCorner(const CString& path, double& g, double& left, double& top)
{
    std::ifstream in(path.str());
    // The classic locale makes the decimal point readable whatever the global locale is.
    in.imbue(std::locale::classic());
    double v[6];
    for (double& x : v)
        if (!(in >> x))
            return false;
    g = v[0];
    left = v[4] - 0.5 * v[0];
    // The y step is negative in a north-up file, so this adds half a pixel: 199.75 + 0.25 = 200.
    top = v[5] - 0.5 * v[3];
    return true;
}

// The pixel size comes from the caller and the one in the world file is not used. The grid is
// filled only if both files can be read and the samples have one or two bytes.
bool MosaicCanvas::Load(const CString& path, double g, Grid& grid)
{
    double wg = 0, left = 0, top = 0;
    if (!ReadWorldFileCorner(ReplaceExtension(path, ".tfw"), wg, left, top))
        return false;
    CRasterImage r;
    if (!r.Open(path) || (r.bytesPerSample != 1 && r.bytesPerSample != 2))
        return false;
    grid = {left, top, g, r.width, r.height, r.bandCount, r.bytesPerSample};
    return true;
}

// Makes sure that the raster contains the given bounds. Without a usable raster a new one is made
// to fit them, for which the grid must already hold pixel size, bands and sample size; this does
// not count as growth. On failure the grid keeps its values.
bool MosaicCanvas::Cover(const CString& path, Grid& grid, double west, double east, double south, double north,
                         bool* grew, const double* used)
{
    const double eps = 1e-6;
    const bool have = grid.width > 0 && grid.height > 0 && compat::FileExists(path);
    const double right = grid.left + grid.width * grid.g, bottom = grid.top - grid.height * grid.g;
    if (grew)
        *grew = false;
    // The tolerance of a millionth of a pixel keeps rounding noise in the bounds from causing a
    // full rewrite.
    if (have && west >= grid.left - eps * grid.g && east <= right + eps * grid.g && north <= grid.top + eps * grid.g &&
        south >= bottom - eps * grid.g)
        return true;
    Grid to = grid;
    if (!have) {
        to.left = west;
        to.top = north;
        to.width = std::max(1, int((east - west) / grid.g + eps));
        to.height = std::max(1, int((north - south) / grid.g + eps));
        return relayout(path, grid, to, 0, 0, false) && ((grid = to), true);
    }
    // Whole pixels of the old grid added on each side that grew, plus room.
    const int spareX = std::max(grid.width, 1), spareY = std::max(grid.height, 1);
    int addLeft = 0, addRight = 0, addTop = 0, addBottom = 0;
    // Whole pixels keep the old image aligned, so nothing is resampled. The room is a full old
    // width: if west lies 12.3 pixels outside a raster 1000 wide, 13 + 1000 columns are added.
    // Later images then often fit without another copy.
    if (west < grid.left - eps * grid.g)
        addLeft = int(std::ceil((grid.left - west) / grid.g - eps)) + spareX;
    if (east > right + eps * grid.g)
        addRight = int(std::ceil((east - right) / grid.g - eps)) + spareX;
    if (north > grid.top + eps * grid.g)
        addTop = int(std::ceil((north - grid.top) / grid.g - eps)) + spareY;
    if (south < bottom - eps * grid.g)
        addBottom = int(std::ceil((bottom - south) / grid.g - eps)) + spareY;
    to.left = grid.left - addLeft * grid.g;
    to.top = grid.top + addTop * grid.g;
    to.width = grid.width + addLeft + addRight;
    to.height = grid.height + addTop + addBottom;
    if (!relayout(path, grid, to, addLeft, addTop, true, used))
        return false;
    grid = to;
    if (grew)
        *grew = true;
    return true;
}

// Fills the part of the w x h buffer that lies on the raster. The rest is not touched, so the
// caller must preset it.
bool MosaicCanvas::Read(const CString& path, const Grid& grid, int x, int y, int w, int h, void* buffer)
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH ds = GDALOpen(path, GA_ReadOnly);
    bool ok = false;
    if (ds) {
        const int x0 = std::max(0, x), y0 = std::max(0, y);
        const int x1 = std::min(grid.width, x + w), y1 = std::min(grid.height, y + h);
        const size_t px = size_t(grid.bands) * size_t(grid.bytes);
        // Skips the buffer rows and columns outside the raster: for x = -3 the data starts in
        // column 3.
        uint8_t* at = static_cast<uint8_t*>(buffer) + (size_t(y0 - y) * size_t(w) + size_t(x0 - x)) * px;
        ok = x1 <= x0 || y1 <= y0 || io(ds, GF_Read, grid, x0, y0, x1 - x0, y1 - y0, at, w);
        GDALClose(ds);
    }
    CPLPopErrorHandler();
    return ok;
}

// Clips like Read and drops what lies outside the raster. Success is known only after closing,
// when the cached blocks have been written.
bool MosaicCanvas::Write(const CString& path, const Grid& grid, int x, int y, int w, int h, const void* buffer)
{
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH ds = GDALOpen(path, GA_Update);
    bool ok = false;
    if (ds) {
        const int x0 = std::max(0, x), y0 = std::max(0, y);
        const int x1 = std::min(grid.width, x + w), y1 = std::min(grid.height, y + h);
        const size_t px = size_t(grid.bands) * size_t(grid.bytes);
        const uint8_t* at = static_cast<const uint8_t*>(buffer) + (size_t(y0 - y) * size_t(w) + size_t(x0 - x)) * px;
        // The cast is needed because one helper serves both directions; writing only reads from
        // the buffer.
        ok = x1 <= x0 || y1 <= y0 ||
             io(ds, GF_Write, grid, x0, y0, x1 - x0, y1 - y0, const_cast<uint8_t*>(at), w);
        ok = closeOk(ds) && ok;
    }
    CPLPopErrorHandler();
    return ok;
}

// Cuts the raster to the bounds, limited to what exists and to at least one pixel each way. If
// nothing would change, the file is not rewritten.
bool MosaicCanvas::Crop(const CString& path, Grid& grid, double west, double east, double south, double north)
{
    const double eps = 1e-6;
    // The small addition keeps an edge that computes as 19.9999999 on pixel 20 instead of 19.
    const int x0 = std::max(0, int(std::floor((west - grid.left) / grid.g + eps)));
    const int y0 = std::max(0, int(std::floor((grid.top - north) / grid.g + eps)));
    const int w = std::min(grid.width - x0, std::max(1, int((east - west) / grid.g + eps)));
    const int h = std::min(grid.height - y0, std::max(1, int((north - south) / grid.g + eps)));
    if (x0 == 0 && y0 == 0 && w == grid.width && h == grid.height)
        return true;
    Grid to = grid;
    to.left = grid.left + x0 * grid.g;
    to.top = grid.top - y0 * grid.g;
    to.width = w;
    to.height = h;
    // The compact result is a plain (striped) GeoTIFF like every other output.
    const std::string temp = tempBeside(path.str());
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool ok = false;
    GDALDatasetH src = GDALOpen(path, GA_ReadOnly);
    if (src) {
        if (GDALDatasetH dst = GDALCreate(GDALGetDriverByName("GTiff"), temp.c_str(), w, h, grid.bands,
                                          typeOf(grid.bytes), nullptr)) {
            ok = copyInto(src, grid, dst, 0, 0, x0, y0, w, h);
            ok = closeOk(dst) && ok;
        }
        GDALClose(src);
    }
    CPLPopErrorHandler();
    if (ok)
        ok = std::rename(temp.c_str(), path.str().c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        return false;
    }
    grid = to;
    return true;
}

} // namespace tilestitch
