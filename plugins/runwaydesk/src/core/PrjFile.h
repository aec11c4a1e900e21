// Projection files (".prj", one WKT coordinate-system definition): the zone
// names of a folder, the five transverse Mercator parameters read from a
// file (names in any case), and a transverse Mercator definition written
// for an ellipsoid. No GDAL option of the process is changed.
#pragma once

#include <QString>
#include <QStringList>

namespace runwaydesk {

struct TmParameters
{
    double falseEasting = 0;
    double falseNorthing = 0;
    double centralMeridian = 0;
    double scaleFactor = 0;
    double latitudeOfOrigin = 0;
};

// The "*.prj" files of a folder (files only), names descending, less ".prj".
QStringList prjZoneNames(const QString& folder);

// Reads a projection file. False, with a message in `error` and `out`
// untouched, when it is missing, unreadable, empty or no WKT definition.
bool readPrjFile(const QString& path, TmParameters* out, QString* error, QString* wkt = nullptr);

// A projected definition "<ellipsoid>_<projection>" with Transverse_Mercator
// on GCS_WGS_1984 (ellipsoid exactly "WGS84") or GCS_CGCS_2000 (any other).
QString tmWkt(const QString& ellipsoid, const QString& projection, const TmParameters& p);

// Writes the text whole or not at all; false with the reason in `error`.
bool writePrjFile(const QString& path, const QString& wkt, QString* error);

// A parameter as shown in its field: 15 significant digits, so that it reads
// back unchanged.
QString parameterText(double value);

} // namespace runwaydesk
