#include "PositionText.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The number a field starts with, as the C library's atof reads it ("12abc"
// is 12); false when the field does not start with one.
bool leadingNumber(const QString& text, double& value)
{
    static const QRegularExpression number(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    const QRegularExpressionMatch m = number.match(text);
    bool ok = false;
    if (m.hasMatch())
        value = m.captured(0).trimmed().toDouble(&ok);
    return ok;
}

} // namespace

bool readPosition(const QString& longitudeText, const QString& latitudeText, double& longitude, double& latitude,
                  QString& error)
{
    double lon = 0, lat = 0;
    const bool lonOk = leadingNumber(longitudeText, lon);
    const bool latOk = leadingNumber(latitudeText, lat);
    if (!lonOk || !std::isfinite(lon) || lon < -180 || lon > 180) {
        error = QString::fromUtf8("经度须是 -180 到 180 之间的数");
        return false;
    }
    if (!latOk || !std::isfinite(lat) || lat < -90 || lat > 90) {
        error = QString::fromUtf8("纬度须是 -90 到 90 之间的数");
        return false;
    }
    longitude = lon;
    latitude = lat;
    return true;
}
