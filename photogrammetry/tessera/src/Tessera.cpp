/*
 * Turns an image about its centre and writes it in blocks, so that a large mosaic never has to be
 * in memory whole. Fun_GetMosicSize measures the source, derives the turned size from its four
 * corners and writes the world file before any pixel work. It then walks a grid of blocks, maps
 * each one back through the inverted rotation to a window of the source, lets rotateBlock fill it
 * and saves it with SaveBlockGDAL. A new output grows in a work file that takes the target's place
 * at the end. No state is kept between calls.
 */
#include "tessera/Tessera.h"

#include "RasterReader.h"

#include "compat/cstring.h"
#include "compat/files.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int nTessera = 0;

int fnTessera() { return 42; }

CTessera::CTessera() = default;

// The class has no fields, so there is nothing to copy.
CTessera& CTessera::operator=(const CTessera&) { return *this; }

namespace {

// A null path becomes an empty string, and backslashes become slashes, so paths in Windows style
// work too.
std::string localPath(const char* p)
{
    std::string s = p ? p : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool fileExists(const std::string& p) { return !p.empty() && access(p.c_str(), F_OK) == 0; }

// Whether GDAL opens the file for update (so blocks can go into it).
bool updatable(const std::string& p)
{
    // GDALOpen also accepts names that are not files, so the test for a real file comes first. A
    // failure to open is an ordinary answer here, hence the quiet handler.
    if (!fileExists(p))
        return false;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH h = GDALOpen(p.c_str(), GA_Update);
    CPLPopErrorHandler();
    if (h)
        GDALClose(h);
    return h != nullptr;
}

// Cuts the image into nx by ny blocks, the last column and row taking the remainder: 8003 pixels
// over 2 columns give widths of 4001 and 4002. The blocks touch without overlapping and together
// cover the image.
void splitGrid(int total, int totalH, int nx, int ny, std::vector<BlockRect>& blocks)
{
    if (total <= 0 || nx <= 0 || ny <= 0)
        return;
    const int bw = total / nx;
    const int bh = totalH / ny;
    for (int r = 0; r < ny; ++r)
        for (int k = 0; k < nx; ++k) {
            BlockRect b;
            b.x = k * bw;
            b.y = r * bh;
            b.width = (k == nx - 1) ? bw + total % nx : bw;
            b.height = (r == ny - 1) ? bh + totalH % ny : bh;
            // An image lower (or narrower) than the block count leaves
            // blocks without pixels: they have nothing to write.
            if (b.width > 0 && b.height > 0)
                blocks.push_back(b);
        }
}

// Gauss-Jordan without pivoting, in place; false on a zero pivot.
bool invert2(double m[4])
{
    if (m[0] == 0.0)
        return false;
    m[2] = -(m[2] / m[0]);
    m[0] = 1.0 / m[0];
    m[3] = m[1] * m[2] + m[3];
    m[1] = m[1] * m[0];
    if (m[3] == 0.0)
        return false;
    m[1] = -(m[1] / m[3]);
    m[3] = 1.0 / m[3];
    m[0] = m[1] * m[2] + m[0];
    m[2] = m[2] * m[3];
    return true;
}

bool writeWorldFile(const std::string& path, const double values[6])
{
    std::string text;
    // One value per line with six decimals, so 0.5 becomes 0.500000.
    for (int i = 0; i < 6; ++i)
        text += compat::FormatC("%lf\n", values[i]);
    return compat::ReplaceFile(path.c_str(), text);
}

// Fills one block of the turned image from the window of the source.
void rotateBlock(const BlockRect& b, unsigned char* buffer, int tw, int th, int bands, const std::string& source,
                 const BlockRect& window, const double m[4])
{
    // Every call opens the source anew, so blocks share no reader. The samples come converted to 8
    // bits, matching the output.
    CRasterReader reader;
    if (!reader.Open(source.c_str()))
        return;
    const int sW = reader.imageXsize;
    const int sH = reader.imageYsize;
    if (!reader.ReadWindow(window, true))
        return;
    const unsigned char* win = reader.pData.data();
    for (int r = 0; r < b.height; ++r) {
        const double dy = (b.y + r) - th * 0.5;
        for (int k = 0; k < b.width; ++k) {
            const double dx = (b.x + k) - tw * 0.5;
            // Output pixel to source position: offset from the turned centre, through the inverse,
            // then from the source's centre. The cast to int further down picks the pixel that
            // holds the position, without interpolation.
            const double sx = dy * m[1] + dx * m[0] + sW * 0.5;
            const double sy = dy * m[3] + dx * m[2] + sH * 0.5;
            // Written as a negation so that a NaN position is skipped too, before it is cast to
            // int. Skipped pixels keep the 0 that the caller filled the buffer with.
            if (!(sx >= 0 && sx < sW && sy >= 0 && sy < sH))
                continue;
            const int wy = int(sy - window.y);
            const int wx = int(sx - window.x);
            if (wy < 0 || wy >= window.height || wx < 0 || wx >= window.width)
                continue;
            std::copy_n(win + (size_t(wy) * window.width + wx) * bands, bands,
                        buffer + (size_t(r) * b.width + k) * bands);
        }
    }
}

} // namespace

void CTessera::Fun_GetMosicSize(const char* worldFilePath, const char* sourcePath, const char* targetPath,
                                double angle, double x0, double y0, double p)
{
    GDALAllRegister();
    const std::string source = localPath(sourcePath);
    const std::string target = localPath(targetPath);

    // With a source that does not open these stay 0: the turned size is then 0, the world file
    // gets x0 and y0 unchanged, and the function ends before any block.
    int W = 0, H = 0, N = 0;
    {
        CRasterReader reader;
        if (reader.Open(source.c_str())) {
            W = reader.imageXsize;
            H = reader.imageYsize;
            N = reader.bandsCount;
        }
    }

    const double c = std::cos(angle), s = std::sin(angle);
    double minX = 999999999.0, minY = 999999999.0, maxX = -999999999.0, maxY = -999999999.0;
    const double corners[4][2] = {{0, 0}, {double(W), 0}, {double(W), double(H)}, {0, double(H)}};
    for (const auto& corner : corners) {
        const double dx = corner[0] - W * 0.5, dy = corner[1] - H * 0.5;
        const double rx = c * dx - s * dy, ry = s * dx + c * dy;
        minX = std::min(minX, rx);
        maxX = std::max(maxX, rx);
        minY = std::min(minY, ry);
        maxY = std::max(maxY, ry);
    }
    // The corners lie evenly around the centre, so the two absolute values add up to the full
    // extent: 120 pixels at angle 0 give 60 + 60. A fraction of a pixel is cut off.
    const int tw = int(std::fabs(maxX) + std::fabs(minX));
    const int th = int(std::fabs(maxY) + std::fabs(minY));

    // The centre stays at the same ground position. A 100 x 50 source with pixel size 1 and x0
    // 1000, turned a quarter, is 50 wide and starts at 1000 + 50 - 25 = 1025.
    const double world[6] = {p, 0.0, 0.0, -p, (W * 0.5 * p + x0) - tw * 0.5 * p, (y0 - H * 0.5 * p) + th * 0.5 * p};
    writeWorldFile(localPath(worldFilePath), world);

    // One column per full 4000 pixels of width, and as many rows: 7999 gives a single block, 8003
    // a grid of 2 x 2. The height has no part in the choice.
    int n = tw / 4000;
    if (n == 0)
        n = 1;
    std::vector<BlockRect> blocks;
    if (th > 0)
        splitGrid(tw, th, n, n, blocks);
    if (blocks.empty() || N <= 0)
        return;

    double m[4] = {c, -s, s, c};
    invert2(m);

    // A new output is built in a GeoTIFF beside it and put in place at the
    // end, so no half-turned image is left and formats that GDAL cannot
    // update (PNG, JPEG, ...) still receive every block. An existing output
    // that opens for update is written into, block by block.
    const bool existing = updatable(target);
    // SaveBlockGDAL picks the driver by extension, so the work name has to end in a spelling from
    // its table. A leftover of the same name is removed, or blocks would be written into it.
    const std::string work = existing ? target : target + ".partial.tif";
    if (!existing)
        std::remove(work.c_str());

    bool whole = true;
    for (const BlockRect& b : blocks) {
        double minSX = 999999999.0, minSY = 999999999.0, maxSX = -999999999.0, maxSY = -999999999.0;
        const double bc[4][2] = {{double(b.x), double(b.y)},
                                 {double(b.x + b.width), double(b.y)},
                                 {double(b.x + b.width), double(b.y + b.height)},
                                 {double(b.x), double(b.y + b.height)}};
        for (const auto& corner : bc) {
            const double dx = corner[0] - tw * 0.5, dy = corner[1] - th * 0.5;
            const double sx = dy * m[1] + dx * m[0] + W * 0.5;
            const double sy = dy * m[3] + dx * m[2] + H * 0.5;
            minSX = std::min(minSX, sx);
            maxSX = std::max(maxSX, sx);
            minSY = std::min(minSY, sy);
            maxSY = std::max(maxSY, sy);
        }
        minSX = std::max(minSX, 0.0);
        minSY = std::max(minSY, 0.0);
        // A block that ends a pixel or more left of or above the source.
        if (int(maxSX - minSX) < 0 || int(maxSY - minSY) < 0)
            continue;
        // The window covers every source pixel a block pixel can fall in
        // (rounded outwards), so no seam of zeros appears between blocks.
        BlockRect window;
        // Capped at W and H, so a block right of or below the source gets a window of size 0 and
        // is saved as zeros. For 8003 pixels at angle 0 the first block ends at 4001 and its
        // window is 4002 wide, one spare column included.
        window.x = std::min(int(std::floor(minSX)), W);
        window.y = std::min(int(std::floor(minSY)), H);
        window.width = std::max(0, std::min(W, int(std::ceil(maxSX)) + 1) - window.x);
        window.height = std::max(0, std::min(H, int(std::ceil(maxSY)) + 1) - window.y);

        std::vector<unsigned char> buffer(size_t(b.width) * size_t(N) * size_t(b.height), 0);
        if (window.width > 0 && window.height > 0)
            rotateBlock(b, buffer.data(), tw, th, N, source, window, m);
        // The save stands before && whole, so later blocks are still written after one has failed.
        whole = SaveBlockGDAL(work, b, buffer.data(), tw, th, N) && whole;
    }

    if (existing || !fileExists(work))
        return;
    // A turned image that misses blocks is not put in place.
    if (!whole) {
        GDALDeleteDataset(nullptr, work.c_str());
        std::remove(work.c_str());
        return;
    }
    const size_t dot = target.rfind('.');
    const std::string ext = dot == std::string::npos ? target : target.substr(dot + 1);
    const std::string driverName = DriverForExtension(ext, nullptr);
    if (driverName == "GTiff") {
        // The work file already is a GeoTIFF in the target's directory, so a rename is enough and
        // no pixel is copied again.
        if (std::rename(work.c_str(), target.c_str()) != 0)
            std::remove(work.c_str());
        return;
    }
    GDALDriver* driver = driverName.empty() ? nullptr : GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    GDALDataset* staged = static_cast<GDALDataset*>(GDALOpen(work.c_str(), GA_ReadOnly));
    if (driver && staged)
        CopyInPlace(driver, staged, target);
    // The staged image is closed before its file is deleted. GDALDeleteDataset finds the driver
    // itself and also takes side files; std::remove covers a file that it could not delete.
    if (staged)
        GDALClose(staged);
    GDALDeleteDataset(nullptr, work.c_str());
    std::remove(work.c_str());
}
