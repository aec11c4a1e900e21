/*
 * Works on one grid of difference values: resets it, writes it as ASC text, gives its extent,
 * turns it into a coloured image and measures the distance from its outline to a line or point.
 * The values lie row by row in ncols times nrows cells, and computcolor derives both colors and
 * the rgba image from them, so it has to run again after they change.
 */
#include "patrolcore/SdiffData.h"

#include "AscGrid.h"
#include "ColorRamp.h"
#include "patrolcore/KoGeometry.h"

#include "compat/files.h"

void SdiffData::clear()
{
    values.clear();
    colors.clear();
    rgba.reset();
    attri.clear();
    bufferdis = -1;
    meandz = mindz = maxdz = area = confidence = 0;
    mincol = maxcol = minrow = maxrow = 0;
    ncols = nrows = 0;
    xllcorner = yllcorner = 0;
    cellsize = 0;
    nodata = -9999;
    valid = inbuffer = true;
    shown = false;
}

bool SdiffData::SaveVz(const std::string& file) const
{
    // A grid whose values do not match its header is not written. The product is formed in size_t
    // to avoid int overflow.
    if (values.size() != size_t(ncols) * size_t(nrows))
        return false;
    return compat::ReplaceFile(file.c_str(), FormatAsc(HeaderOf(*this), values, nullptr));
}

FiledPointsBox SdiffData::computBox() const
{
    FiledPointsBox b;
    b.xmin = xllcorner;
    b.ymin = yllcorner;
    // The origin is the lower left corner: 100 columns of 0.5 starting at 1000 end at 1050.
    b.xmax = xllcorner + float(float(ncols) * cellsize);
    b.ymax = yllcorner + float(float(nrows) * cellsize);
    return b;
}

bool SdiffData::contain(double x, double y) const
{
    // Borders count as inside, so a point on an edge shared by two grids is contained in both.
    const FiledPointsBox b = computBox();
    return b.xmin <= x && x <= b.xmax && b.ymin <= y && y <= b.ymax;
}

uint32_t SdiffData::GetLinesColor(int position)
{
    return RampColor(float(position));
}

uint32_t SdiffData::GetLinesColorWithH(float dz, float min, float max)
{
    return RampColor(RampPosition(dz, min, max));
}

void SdiffData::computcolor(float min, float max)
{
    const size_t n = size_t(ncols) * size_t(nrows);
    colors.assign(n * 3, 0.0f);
    for (size_t i = 0; i < n && i < values.size(); ++i) {
        const float v = values[i];
        // Cells without data or without any difference stay 0, 0, 0 and so become transparent
        // below.
        if (v == -9999.0f || v == 0.0f)
            continue;
        const uint32_t c = GetLinesColorWithH(v, min, max);
        // The lowest byte is the first channel: 0x00FF80 gives 128, 255, 0.
        colors[i * 3] = float(c & 0xFF);
        colors[i * 3 + 1] = float((c >> 8) & 0xFF);
        colors[i * 3 + 2] = float((c >> 16) & 0xFF);
    }
    auto image = std::make_shared<std::vector<unsigned char>>(n * 4, 0);
    for (int i = 0; i < nrows; ++i)
        for (int j = 0; j < ncols; ++j) {
            // Rows are flipped: with 3 rows, image row 0 takes grid row 2.
            const size_t src = (size_t(nrows - 1 - i) * ncols + j) * 3;
            unsigned char* px = image->data() + (size_t(i) * ncols + j) * 4;
            px[0] = static_cast<unsigned char>(colors[src]);
            px[1] = static_cast<unsigned char>(colors[src + 1]);
            px[2] = static_cast<unsigned char>(colors[src + 2]);
            px[3] = (px[0] || px[1] || px[2]) ? 200 : 0;
        }
    // Assigned only when complete, so rgba never points to a half-filled image.
    rgba = std::move(image);
}

void SdiffData::comput_BufferDis(std::vector<osg::Vec3d> line)
{
    bufferdis = float(OutlineToPolylineDistance(std::move(line), outline, 0));
}

void SdiffData::comput_BufferDis(osg::Vec3d point)
{
    bufferdis = float(PointToPolygonDistance(point, outline, 0));
}
