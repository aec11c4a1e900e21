#include "fixture.h"

#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>

namespace skyproctest {

QString runFixture(const QStringList& args, bool* ok)
{
    QProcess p;
    p.start(suitetest::python(), QStringList{QStringLiteral(SKYPROC_FIXTURE_SCRIPT)} + args);
    const bool done = p.waitForFinished(120000);
    const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    EXPECT_TRUE(good) << "procfixture.py " << args.join(' ').toStdString() << "\n"
                      << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList makeCapture(const QString& dir, const QStringList& extraArgs)
{
    return runFixture(QStringList{QStringLiteral("capture"), dir} + extraArgs)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<double> testRadiance() { return {20000.0, 21000.0, 19000.0, 20500.0}; }
QList<double> testRefList() { return {0.5, 0.55, 0.45, 0.5}; }

QVariantList testRegList()
{
    return {QVariantList{1.0, 0.0, 0.5, 0.0, 1.0, 0.25, 0.0, 0.0, 1.0},
            QVariantList{1.0, 0.002, -0.5, -0.001, 1.0, 0.5, 0.0, 0.0, 1.0},
            QVariantList{1.001, 0.0, 0.3, 0.0, 0.999, -0.2, 1e-6, 0.0, 1.0}};
}

QString regListJson()
{
    QStringList rows;
    for (const QVariant& r : testRegList()) {
        QStringList v;
        for (const QVariant& x : r.toList())
            v << QString::number(x.toDouble(), 'g', 17);
        rows << QStringLiteral("[%1]").arg(v.join(','));
    }
    return QStringLiteral("[%1]").arg(rows.join(','));
}

static QString joinNumbers(const QList<double>& l)
{
    QStringList s;
    for (double v : l)
        s << QString::number(v, 'g', 17);
    return s.join(',');
}

void makeReference(const QStringList& bands, const QString& outdir, const QStringList& extraArgs)
{
    runFixture(QStringList{QStringLiteral("products"), outdir, QStringLiteral("--bands"), bands.join(','),
                           QStringLiteral("--radiance"), joinNumbers(testRadiance()),
                           QStringLiteral("--ref"), joinNumbers(testRefList()),
                           QStringLiteral("--reg"), regListJson()}
               + extraArgs);
}

Raster readRaster(const QString& path, int band)
{
    Raster r;
    GDALAllRegister();
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!ds)
        return r;
    r.width = ds->GetRasterXSize();
    r.height = ds->GetRasterYSize();
    r.bands = ds->GetRasterCount();
    r.hasGeoTransform = ds->GetGeoTransform(r.geoTransform) == CE_None;
    if (band <= r.bands) {
        r.type = ds->GetRasterBand(band)->GetRasterDataType();
        r.values.resize(size_t(r.width) * r.height);
        if (ds->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, r.width, r.height, r.values.data(), r.width,
                                              r.height, GDT_Float64, 0, 0) != CE_None)
            r.width = 0;
    }
    GDALClose(ds);
    return r;
}

double maxDifference(const Raster& a, const Raster& b, double tol, int* mismatches)
{
    double worst = 0.0;
    int bad = 0;
    if (a.width != b.width || a.height != b.height) {
        if (mismatches)
            *mismatches = -1;
        return INFINITY;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        const double x = a.values[i], y = b.values[i];
        if (std::isnan(x) || std::isnan(y)) {
            if (std::isnan(x) != std::isnan(y))
                ++bad;
            continue;
        }
        if (std::isinf(x) || std::isinf(y)) {
            if (x != y)
                ++bad;
            continue;
        }
        const double d = std::fabs(x - y);
        worst = std::max(worst, d);
        if (d > tol)
            ++bad;
    }
    if (mismatches)
        *mismatches = bad;
    return worst;
}

QVariantMap readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

} // namespace skyproctest

#include <QDirIterator>

namespace skyproctest {

QStringList filesBelow(const QString& dir, const QString& part)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (part.isEmpty() || QFileInfo(f).fileName().contains(part))
            out << f;
    }
    return out;
}

} // namespace skyproctest
