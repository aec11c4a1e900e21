/*
 * Computes one band's mean radiance over a board outline drawn as four points. bandRadiance()
 * drives the steps in order: calibration read for the path, vertex strings to integer points,
 * points sorted into corners, corners to an inner rectangle, then a pixel loop over the part of it
 * on the image. The first step that fails ends the run with a message, and the caller's result is
 * written only at the end, once the mean is known to be finite and positive.
 */
#include "boardradiance.h"

#include "skylookprocessing/bandcalibration.h"

#include <QDebug>
#include <QFileInfo>

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace boardradiance {

// Shared by two outcomes of bandRadiance(): an empty region, and a mean that is not finite and
// positive. The extern declaration in the header gives this const external linkage.
const QString kInvalidRadiance = QStringLiteral("标定板平均辐亮度计算不在有效值范围内！");

bool parseVertex(const QString& text, int& x, int& y)
{
    const int first = text.indexOf(QLatin1Char(','));
    const int last = text.lastIndexOf(QLatin1Char(','));
    if (first < 0)
        return false;
    bool okX = false, okY = false;
    const double fx = text.left(first).toDouble(&okX);
    const double fy = text.mid(last + 1).toDouble(&okY);
    // The 1e9 bound keeps the conversion to int below in range; converting a float beyond int's
    // range is undefined.
    if (!okX || !okY || !std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e9 || std::fabs(fy) > 1e9)
        return false;
    // Narrowing to float rounds before the truncation: 12.7 gives 12, but 99.99999999 becomes
    // 100.0f and gives 100.
    x = int(std::trunc(float(fx)));
    y = int(std::trunc(float(fy)));
    return true;
}

BoardQuad sortQuadVertices(const int x[4], const int y[4])
{
    // Indices in ascending x; a stable sort keeps drawing order among equal x,
    // so each edge always gets two different vertices.
    int order[4] = {0, 1, 2, 3};
    std::stable_sort(order, order + 4, [&](int a, int b) { return x[a] < x[b]; });
    auto corner = [&](int* out, int i) { out[0] = x[i]; out[1] = y[i]; };
    BoardQuad q;
    // Points (10,50), (12,8), (90,10), (88,55) sort to x 10, 12, 88, 90. On the left 8 < 50 swaps,
    // so (12,8) is the upper corner; on the right 10 < 55 swaps too, making (90,10) upper and
    // (88,55) lower.
    const bool leftSwap = y[order[1]] < y[order[0]];
    corner(q.upperLeft, order[leftSwap ? 1 : 0]);
    corner(q.lowerLeft, order[leftSwap ? 0 : 1]);
    const bool rightSwap = y[order[3]] < y[order[2]];
    corner(q.upperRight, order[rightSwap ? 3 : 2]);
    corner(q.lowerRight, order[rightSwap ? 2 : 3]);
    return q;
}

// Takes the inner coordinate of each pair of corners: (12,8), (10,50), (90,10), (88,55) give left
// 12, right 88, top 10, bottom 50. A strongly slanted shape can come out empty: a left edge at y 0
// to 10 and a right edge at y 50 to 60 give top 50 and bottom 10, which isEmpty() reports later.
BoardRect changeRationalCoordinate(const BoardQuad& q)
{
    BoardRect r;
    r.left = std::max(q.upperLeft[0], q.lowerLeft[0]);
    r.right = std::min(q.upperRight[0], q.lowerRight[0]);
    r.top = std::max(q.upperLeft[1], q.upperRight[1]);
    r.bottom = std::min(q.lowerLeft[1], q.lowerRight[1]);
    qDebug() << "changeRationalCoordinate>>>" << r.left << r.top << r.right << r.bottom;
    return r;
}

bool boardRectFromVertices(const QStringList& vertices, BoardRect& rect)
{
    if (vertices.size() != 4)
        return false;
    int x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        if (!parseVertex(vertices[k], x[k], y[k]))
            return false;
        qDebug() << "vertex" << vertices[k] << x[k] << y[k];
    }
    rect = changeRationalCoordinate(sortQuadVertices(x, y));
    return true;
}

Status getHawkAreaDNAndLValue(const BoardRect& rect, const QString& path,
                              const skyproc::BandCalibration& cal, double& out)
{
    GDALAllRegister();
    struct Close {
        void operator()(GDALDataset* d) const { GDALClose(d); }
    };
    std::unique_ptr<GDALDataset, Close> ds(static_cast<GDALDataset*>(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    if (!ds || ds->GetRasterCount() < 1) {
        qDebug() << "getHawkAreaDNAndLValue read error>>>" << path;
        return Status::ReadError;
    }
    const int width = ds->GetRasterXSize();
    const int height = ds->GetRasterYSize();
    // Only the part of the rectangle that lies on the image counts.
    BoardRect c = rect;
    c.left = std::max(c.left, 0);
    c.top = std::max(c.top, 0);
    c.right = std::min(c.right, width - 1);
    c.bottom = std::min(c.bottom, height - 1);
    if (c.isEmpty())
        return Status::EmptyRegion;
    // Both bounds are inclusive, so 12 to 88 is 77 columns. The isEmpty() check above keeps w and
    // h at least 1, so the mean never divides by zero.
    const int w = c.right - c.left + 1;
    const int h = c.bottom - c.top + 1;
    std::vector<uint16_t> dn(size_t(w) * size_t(h));
    if (ds->GetRasterBand(1)->RasterIO(GF_Read, c.left, c.top, w, h, dn.data(), w, h, GDT_UInt16, 0, 0)
        != CE_None) {
        qDebug() << "getHawkAreaDNAndLValue read error>>>" << path;
        return Status::ReadError;
    }
    // One factor holds for the whole image, while the vignetting term in the loop changes with
    // each pixel's distance from the centre.
    const double f = skyproc::exposureFactor(cal);
    double sum = 0.0;
    for (int y = 0; y < h; ++y) {
        // The + 1 counts pixels from 1: the image's first row and column lie at 1 when measured
        // against the vignetting centre.
        const double dy = (c.top + y + 1) - cal.vignettingCenterY;
        const uint16_t* row = dn.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const double dx = (c.left + x + 1) - cal.vignettingCenterX;
            const double table = (1.0 / skyproc::vignetting(cal, std::sqrt(dx * dx + dy * dy))) * cal.calibration1;
            // The difference is signed, so a pixel darker than the black level lowers the sum
            // instead of wrapping round. DN 1000 with black level 200, f 2 and table 0.5 adds 800.
            sum += double(int(row[x]) - int(cal.blackLevel)) / (f * table);
        }
    }
    out = sum / (double(w) * double(h));
    return Status::Ok;
}

bool bandRadiance(const QString& path, const QStringList& vertices, double& out, QString* error)
{
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    skyproc::BandCalibration cal;
    QString why;
    if (!skyproc::readBandCalibration(path, cal, {}, &why))
        return fail(QStringLiteral("%1：无法读取定标参数（%2）").arg(name, why));
    BoardRect rect;
    if (!boardRectFromVertices(vertices, rect))
        return fail(QStringLiteral("本软件现阶段仅支持绘制四边形轮廓区域选取！"));
    double mean = 0.0;
    switch (getHawkAreaDNAndLValue(rect, path, cal, mean)) {
    case Status::ReadError:
        return fail(QStringLiteral("%1：影像无法读取").arg(name));
    case Status::EmptyRegion:
        return fail(kInvalidRadiance);
    case Status::Ok:
        break;
    }
    qDebug() << "getHawkAreaDNAndLValue>>>" << name << QString::number(mean, 'f', 16);
    // NaN <= 0.0 is false, so the sign test alone would let a NaN mean through.
    if (!std::isfinite(mean) || mean <= 0.0)
        return fail(kInvalidRadiance);
    out = mean;
    return true;
}

} // namespace boardradiance
