/*
 * Turns an image file into a picture for the screen. readDisplayImage() sends .tif paths through
 * stretchedBand(), which reads band 1 with GDAL, finds a low and a high percentile of the positive
 * values and maps that span to 8-bit grey. A .tif that yields no picture there, and other file
 * types, go to QImage's own reader. A failed read shows as a null QImage.
 */
#include "bandimage.h"

#include <gdal_priv.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace dataui {

QImage stretchedBand(const QString& path)
{
    static const bool registered = [] {
        GDALAllRegister();
        return true;
    }();
    Q_UNUSED(registered);
    std::unique_ptr<GDALDataset, void (*)(GDALDataset*)> ds(
        static_cast<GDALDataset*>(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                             nullptr, nullptr, nullptr)),
        [](GDALDataset* d) { GDALClose(d); });
    if (!ds || ds->GetRasterCount() < 1)
        return {};
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    std::vector<float> values(size_t(w) * size_t(h));
    if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, values.data(), w, h, GDT_Float32, 0, 0) != CE_None)
        return {};
    // Zero, negative and NaN pixels (v == v is false for NaN) stay out of the percentiles, so an
    // empty border cannot drag the low end down.
    std::vector<float> valid;
    valid.reserve(values.size());
    for (float v : values)
        if (v > 0 && v == v)
            valid.push_back(v);
    float lo = 0, hi = 1;
    if (!valid.empty()) {
        // With 200 valid values a is 4 and b is 196. lo is copied before the second nth_element,
        // which reorders the vector again.
        const size_t a = valid.size() * 2 / 100, b = valid.size() * 98 / 100;
        std::nth_element(valid.begin(), valid.begin() + a, valid.end());
        lo = valid[a];
        std::nth_element(valid.begin(), valid.begin() + std::min(b, valid.size() - 1), valid.end());
        hi = valid[std::min(b, valid.size() - 1)];
    }
    // A flat band has hi equal to lo; scale 0 then paints it black instead of dividing by zero.
    const float scale = hi > lo ? 255.0f / (hi - lo) : 0.0f;
    QImage out(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const float v = values[size_t(y) * size_t(w) + size_t(x)];
            line[x] = uchar(std::clamp((v - lo) * scale, 0.0f, 255.0f));
        }
    }
    return out;
}

QImage readDisplayImage(const QString& path)
{
    if (path.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive)) {
        const QImage band = stretchedBand(path);
        if (!band.isNull())
            return band;
    }
    return QImage(path);
}

} // namespace dataui
