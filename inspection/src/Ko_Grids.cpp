/*
 * Handles two kinds of georeferenced raster: a height grid read from an ASCII grid file, which can
 * be queried by coordinate or saved as a coloured image, and an image placed on the ground by a
 * .tfw file. Each derives a bounding box from its header values, and contain tests against that
 * box. Height queries and colouring need the cells that ReadZDSM loads, since OpenZDSM takes the
 * header alone.
 */
#include "patrolcore/Ko_Grids.h"

#include "AscGrid.h"
#include "ColorRamp.h"
#include "patrolcore/CImageRead.h"

#include <opencv2/core.hpp>

#include <fstream>
#include <locale>

Ko_DsmData::Ko_DsmData(std::string p, int c, int r, float x, float y, float cs)
    : ncols(c), nrows(r), xllcorner(x), yllcorner(y), cellsize(cs), loaded(true), path(std::move(p))
{
}

// Copying goes through the assignment operator, so a new member has to be added in one place only.
Ko_DsmData::Ko_DsmData(const Ko_DsmData& o)
{
    *this = o;
}

Ko_DsmData& Ko_DsmData::operator=(const Ko_DsmData& o)
{
    // Without this check, assigning a grid to itself would drop its colouring below.
    if (this == &o)
        return *this;
    ncols = o.ncols;
    nrows = o.nrows;
    xllcorner = o.xllcorner;
    yllcorner = o.yllcorner;
    cellsize = o.cellsize;
    nodata = o.nodata;
    box = o.box;
    values = o.values;
    loaded = o.loaded;
    path = o.path;
    minz = o.minz;
    maxz = o.maxz;
    rgb.clear();  // the colouring belongs to one grid only
    return *this;
}

// Old cells are dropped first, so a failed read leaves the grid without values. If every cell is
// void, minz and maxz keep their out-of-range start values.
bool Ko_DsmData::ReadZDSM(int& progress)
{
    values.clear();
    minz = 9999999999.9;
    maxz = -9999999999.9;
    AscHeader h;
    std::vector<float> v;
    if (!ReadAscFile(path, h, &v, true, &progress, nullptr))
        return false;
    TakeAscHeader(*this, h);
    for (float z : v) {
        if (z != -9999.0f && z < minz)
            minz = z;
        if (z != -9999.0f && z > maxz)
            maxz = z;
    }
    values.swap(v);
    computBox();
    loaded = true;
    return true;
}

// Leaves values, minz, maxz and loaded as they were.
bool Ko_DsmData::OpenZDSM()
{
    AscHeader h;
    if (!ReadAscFile(path, h, nullptr, true, nullptr, nullptr))
        return false;
    TakeAscHeader(*this, h);
    computBox();
    return true;
}

// xllcorner and yllcorner are the lower-left corner, so the box grows right and up: 100 columns of
// 0.5 from 2000 end at 2050.
void Ko_DsmData::computBox()
{
    box.xmin = xllcorner;
    box.ymin = yllcorner;
    box.xmax = xllcorner + float(float(ncols) * cellsize);
    box.ymax = yllcorner + float(float(nrows) * cellsize);
    box.zmin = box.zmax = 0;
}

// Looks up the cell under the point without interpolation. A void cell returns true with z =
// -9999, so callers have to check for that.
bool Ko_DsmData::GetZ(double x, double y, double& z) const
{
    if (!(cellsize > 0) || values.size() != size_t(ncols) * size_t(nrows))
        return false;
    const double fc = (x - xllcorner) / cellsize;
    // Row 0 is the northernmost: with 4 rows of size 2 from y = 10, y = 17 gives 0.5 and row 0, y
    // = 11 gives 3.5 and row 3.
    const double fr = nrows - (y - yllcorner) / cellsize;
    // Checked before the casts, so NaN and values too large for int never reach them. Results
    // between -1 and 0 pass and truncate to cell 0.
    if (!(fc > -1 && fc < ncols) || !(fr > -1 && fr < nrows))
        return false;
    const int col = int(fc), row = int(fr);  // truncated toward zero
    if (col < 0 || col >= ncols || row < 0 || row >= nrows)
        return false;
    z = values[size_t(col) + size_t(row) * size_t(ncols)];
    return true;
}

bool Ko_DsmData::contain(double x, double y) const
{
    return box.xmin <= x && x <= box.xmax && box.ymin <= y && y <= box.ymax;
}

uint32_t Ko_DsmData::GetLinesColor(int position)
{
    return RampColor(float(position));
}

// Colours by the place of h between minz and maxz, which ReadZDSM has to have set.
uint32_t Ko_DsmData::GetLinesColorWithH(float h) const
{
    return RampColor(RampPosition(h, float(minz), float(maxz)));
}

void Ko_DsmData::ComputeDsmcolor()
{
    rgb.clear();
    if (ncols <= 0 || nrows <= 0 || values.size() != size_t(ncols) * size_t(nrows))
        return;
    rgb.assign(values.size() * 3, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        // Void cells keep the zeros from assign and come out black.
        if (values[i] == -9999.0f)
            continue;
        const uint32_t c = GetLinesColorWithH(values[i]);
        // The lowest byte goes first: 0x112233 is stored as 0x33, 0x22, 0x11.
        rgb[i * 3] = c & 0xFF;
        rgb[i * 3 + 1] = (c >> 8) & 0xFF;
        rgb[i * 3 + 2] = (c >> 16) & 0xFF;
    }
}

bool Ko_DsmData::saveColorpng(std::string file, int& progress)
{
    if (!ReadZDSM(progress))
        return false;
    ComputeDsmcolor();
    if (rgb.empty())
        return false;
    // The writer is given rows of RowBytes length, so each row is copied to its own start and
    // bytes beyond the pixels stay 0.
    const int row = CImageRead::RowBytes(ncols, 3);
    std::vector<unsigned char> padded(size_t(row) * size_t(nrows), 0);
    for (int r = 0; r < nrows; ++r)
        std::copy(rgb.begin() + std::ptrdiff_t(size_t(r) * ncols * 3),
                  rgb.begin() + std::ptrdiff_t(size_t(r + 1) * ncols * 3), padded.begin() + std::ptrdiff_t(size_t(r) * row));
    std::string error;
    CImageRead writer;
    const bool ok = writer.SaveGDAL_new(file, LOCAL_SIZE{0, 0, ncols, nrows}, padded.data(), ncols, nrows, 3, error);
    // Frees cells and colours whether or not the save worked, so GetZ fails until the next
    // ReadZDSM.
    clearbuffer();
    return ok;
}

// path survives, so the grid can be read again.
void Ko_DsmData::clear()
{
    ncols = nrows = 0;
    xllcorner = yllcorner = 0;
    cellsize = 0;
    nodata = -9999;
    minz = maxz = 0;
    values.clear();
    values.shrink_to_fit();
    rgb.clear();
    loaded = false;
}

void Ko_DsmData::clearbuffer()
{
    values.clear();
    // clear alone would keep the capacity allocated.
    values.shrink_to_fit();
    rgb.clear();
    rgb.shrink_to_fit();
}

Ko_DomData::Ko_DomData(std::string p, int w, int h, float x, float y, float xr, float yr)
    : path(std::move(p)), width(w), height(h), x0(x), y0(y), xres(xr), yres(yr), loaded(true)
{
}

bool Ko_DomData::ReadDOM()
{
    reader.reset();
    auto r = std::make_shared<CImageRead>();
    std::string error;
    if (!r->Open(path, error))
        return false;
    reader = r;
    width = r->GetXsize();
    height = r->GetYsize();
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is cut at its first dot, so a/b.c.tif looks for a/b.tfw.
    name = name.substr(0, name.find('.'));
    std::ifstream tfw(folder + "/" + name + ".tfw");
    if (!tfw)
        return false;
    // Numbers use a decimal point whatever the global locale is.
    tfw.imbue(std::locale::classic());
    float rot1 = 0, rot2 = 0;
    // World file order; the two rotation terms are read only to step over them.
    if (!(tfw >> xres >> rot1 >> rot2 >> yres >> x0 >> y0))
        return false;
    computBox();
    loaded = true;
    return true;
}

void Ko_DomData::computBox()
{
    box.xmin = x0;
    // y0 is the top edge and yres is negative for a north-up image: 500 with 100 rows of -0.5
    // gives ymin 450.
    box.ymin = y0 + float(float(height) * yres);
    box.xmax = x0 + float(float(width) * xres);
    box.ymax = y0;
    box.zmin = box.zmax = 0;
}

osg::Vec2f Ko_DomData::GetWHbyCoor(double x, double y) const
{
    const double c = xres != 0 ? (x - x0) / xres : 0;
    const double r = yres != 0 ? (y - y0) / yres : 0;
    return osg::Vec2f(float(CellCount(c)), float(CellCount(r)));
}

bool Ko_DomData::GetIpimg(int x, int y, int w, int h, cv::Mat& out, const cv::Mat& image)
{
    // The sums are 64-bit so that a large x + w cannot overflow and pass the check.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > image.cols || int64_t(y) + h > image.rows)
        return false;
    // out shares its pixels with image, so writing to one changes the other.
    out = image(cv::Rect(x, y, w, h));
    return true;
}

bool Ko_DomData::contain(double x, double y) const
{
    return box.xmin <= x && x <= box.xmax && box.ymin <= y && y <= box.ymax;
}

void Ko_DomData::clear()
{
    width = height = 0;
    x0 = y0 = 0;
    xres = yres = 0;
    loaded = false;
    reader.reset();
}
