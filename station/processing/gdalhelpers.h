// Small GDAL conveniences used inside the library (not installed).
#pragma once

#include <QString>
#include <QStringList>

#include <gdal_priv.h>

#include <memory>

namespace skyproc {

struct GdalClose {
    void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using GdalDataset = std::unique_ptr<GDALDataset, GdalClose>;

inline GdalDataset openRaster(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return GdalDataset(static_cast<GDALDataset*>(
        GDALOpenEx(utf8.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
}

// Opens the four band rasters of a run; false with *error naming the first that fails.
inline bool openBandRasters(const QStringList& paths, GdalDataset (&in)[4], QString* error)
{
    for (int k = 0; k < 4; ++k) {
        if (!(in[k] = openRaster(paths[k]))) {
            if (error)
                *error = QStringLiteral("cannot open %1").arg(paths[k]);
            return false;
        }
    }
    return true;
}

inline GdalDataset createTiff(const QString& path, int width, int height, int bands, GDALDataType type)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!driver || width <= 0 || height <= 0)
        return GdalDataset();
    const QByteArray utf8 = path.toUtf8();
    return GdalDataset(driver->Create(utf8.constData(), width, height, bands, type, nullptr));
}

} // namespace skyproc
