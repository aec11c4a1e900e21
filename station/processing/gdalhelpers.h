// Small GDAL conveniences used inside the library (not installed).
#pragma once

#include <QString>
#include <QStringList>

#include <cpl_error.h>
#include <gdal_priv.h>

#include <memory>
#include <string>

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

// Closes a dataset that a run wrote and tells whether GDAL could write it
// out: a full disk shows only here, when the block cache is flushed, after
// every RasterIO succeeded. False with *error (GDAL's own text); the caller
// then leaves the file unplaced.
inline bool closeDataset(GdalDataset& ds, const QString& path, QString* error)
{
    if (!ds)
        return true;
    struct Failure {
        bool seen = false;
        std::string text;
    } failure;
    CPLPushErrorHandlerEx(
        [](CPLErr type, CPLErrorNum, const char* text) {
            auto* f = static_cast<Failure*>(CPLGetErrorHandlerUserData());
            if (type >= CE_Failure && !f->seen) {
                f->seen = true;
                f->text = text ? text : "";
            }
        },
        &failure);
    ds.reset();
    CPLPopErrorHandler();
    if (failure.seen && error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromStdString(failure.text));
    return !failure.seen;
}

} // namespace skyproc
