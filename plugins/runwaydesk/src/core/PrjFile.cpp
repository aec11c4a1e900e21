/*
 * Lists, reads, builds and writes projection definitions. Reading goes through OGR: the text must
 * parse as WKT and be a projected system before a parameter is taken from it. tmWkt goes the other
 * way, from parameters to WKT text that writePrjFile can store.
 */
#include "core/PrjFile.h"

#include <ogr_spatialref.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace runwaydesk {

QStringList prjZoneNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList({"*.prj"}, QDir::Files, QDir::Name | QDir::Reversed);
    // Cuts the four characters of ".prj", so "zone39.prj" becomes "zone39".
    for (QString& n : names)
        n.chop(4);
    return names;
}

bool readPrjFile(const QString& path, TmParameters* out, QString* error, QString* wkt)
{
    // Every failure leaves through here before the first assignment to `out`, which keeps the
    // caller's old values intact.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo(path).isFile())
        return fail(QString::fromUtf8("文件不存在"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray text = file.readAll().trimmed();
    if (text.isEmpty())
        return fail(QString::fromUtf8("坐标文件格式有误"));

    OGRSpatialReference srs;
    if (srs.importFromWkt(text.constData()) != OGRERR_NONE || !srs.IsProjected())
        return fail(QString::fromUtf8("坐标文件格式有误"));
    // A parameter the definition lacks reads as 0, the scale factor included.
    out->falseEasting = srs.GetProjParm(SRS_PP_FALSE_EASTING, 0.0);
    out->falseNorthing = srs.GetProjParm(SRS_PP_FALSE_NORTHING, 0.0);
    out->centralMeridian = srs.GetProjParm(SRS_PP_CENTRAL_MERIDIAN, 0.0);
    out->scaleFactor = srs.GetProjParm(SRS_PP_SCALE_FACTOR, 0.0);
    out->latitudeOfOrigin = srs.GetProjParm(SRS_PP_LATITUDE_OF_ORIGIN, 0.0);
    if (wkt)
        *wkt = QString::fromUtf8(text);
    return true;
}

QString tmWkt(const QString& ellipsoid, const QString& projection, const TmParameters& p)
{
    // Both systems share the semi-major axis and differ in the inverse flattening.
    const char* geographic =
        ellipsoid == "WGS84"
            ? "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
              "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]"
            : "GEOGCS[\"GCS_CGCS_2000\",DATUM[\"D_CGCS_2000\",SPHEROID[\"CGCS_2000\",6378137,298.257222101]],"
              "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";
    OGRSpatialReference srs;
    srs.SetFromUserInput(geographic);
    srs.SetProjCS((ellipsoid + "_" + projection).toUtf8().constData());
    // Five plain doubles: a swapped pair would still compile, so keep the order latitude,
    // meridian, scale, easting, northing.
    srs.SetTM(p.latitudeOfOrigin, p.centralMeridian, p.scaleFactor, p.falseEasting, p.falseNorthing);
    char* text = nullptr;
    srs.exportToWkt(&text);
    const QString out = QString::fromUtf8(text ? text : "");
    // OGR allocates this buffer, so it must go back through CPLFree, after the copy above.
    CPLFree(text);
    return out;
}

bool writePrjFile(const QString& path, const QString& wkt, QString* error)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(), so an earlier failure leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(wkt.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString parameterText(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace runwaydesk
