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

// Keeps the first failure GDAL reports on this thread while it lives (a
// write that fails as blocks are flushed shows only as such a report).
class GdalFailureWatch {
public:
    GdalFailureWatch() { CPLPushErrorHandlerEx(&GdalFailureWatch::handle, this); }
    ~GdalFailureWatch() { CPLPopErrorHandler(); }
    GdalFailureWatch(const GdalFailureWatch&) = delete;
    GdalFailureWatch& operator=(const GdalFailureWatch&) = delete;
    bool seen() const { return m_seen; }
    const std::string& text() const { return m_text; }

private:
    static void handle(CPLErr type, CPLErrorNum, const char* text)
    {
        auto* self = static_cast<GdalFailureWatch*>(CPLGetErrorHandlerUserData());
        if (type >= CE_Failure && !self->m_seen) {
            self->m_seen = true;
            self->m_text = text ? text : "";
        }
    }
    bool m_seen = false;
    std::string m_text;
};

// Closes a dataset that a run wrote and tells whether GDAL could write it
// out: a full disk shows only here, when the block cache is flushed, after
// every RasterIO succeeded. False with *error (GDAL's own text); the caller
// then leaves the file unplaced.
inline bool closeDataset(GdalDataset& ds, const QString& path, QString* error)
{
    if (!ds)
        return true;
    bool failed = false;
    std::string text;
    {
        GdalFailureWatch watch;
        ds.reset();
        failed = watch.seen();
        text = watch.text();
    }
    if (failed && error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromStdString(text));
    return !failed;
}

} // namespace skyproc
