/*
 * Turns window picks, page sizes and geographic corners into pixel rectangles, line positions and
 * label texts. Each function works from its arguments alone, so calls can come in any order. Input
 * that gives no result is answered by an empty rectangle, a zero length, grey or false, and the
 * caller has to test for it.
 */
#include "ChartLayout.h"

#include <algorithm>
#include <cmath>

namespace chartroom {

namespace {

// Room for the rounding of degree / interval quotients.
constexpr double kEps = 1e-9;

} // namespace

QRect captureCrop(double x1, double y1, double x2, double y2, int viewHeight)
{
    const int left = std::min(static_cast<int>(x1), static_cast<int>(x2));
    // y grows upward in the window, so the larger y is the upper edge, and the view height minus
    // it is the top row of the crop. In a view 600 high, picks (100, 500) and (300, 200) give left
    // 100, top row 100, width 200 and height 300.
    const int top = std::max(static_cast<int>(y1), static_cast<int>(y2));
    const int w = static_cast<int>(std::fabs(x2 - x1));
    const int h = static_cast<int>(std::fabs(y2 - y1));
    if (w < kMinPickPixels || h < kMinPickPixels)
        return QRect();
    return QRect(left, viewHeight - top, w, h);
}

PageFrames pageFrames(int pageWidth, int pageHeight, int mapWidth, int mapHeight)
{
    PageFrames f;
    const double left = (pageWidth - mapWidth) / 2.0;
    const double top = (pageHeight - mapHeight) / 2.0;
    f.mapPos = QPointF(left, top);
    // A page of 1000 x 800 with a map of 400 x 300 puts the map at (300, 250), outer at (150, 100)
    // with 700 x 600 and inner at (200, 150) with 600 x 500. The frames drop a half pixel that
    // mapPos keeps.
    f.outer = QRect(static_cast<int>(left - 150), static_cast<int>(top - 150), mapWidth + 300, mapHeight + 300);
    f.inner = QRect(static_cast<int>(left - 100), static_cast<int>(top - 100), mapWidth + 200, mapHeight + 200);
    return f;
}

QStringList scaleLabels(double length, const QString& unitLabel)
{
    const long long n = static_cast<long long>(length);
    return QStringList{QStringLiteral("0"), QString::number(n / 4), QString::number(n / 2),
                       QString::number(n) + unitLabel};
}

ScaleBar scaleBar(double groundMetres, int mapWidth, int barPixels, bool kilometres, const QString& unitLabel)
{
    ScaleBar bar;
    bar.segment = barPixels / 8;
    // 20000 m over a map 500 px wide make 8000 m for a bar of 200 px, or 8 in kilometres, labelled
    // 0, 2, 4 and 8 at offsets 0, 50, 100 and 200. A map without width gives length 0 instead of a
    // division by zero.
    bar.length = mapWidth > 0 ? std::fabs(groundMetres) / mapWidth * barPixels : 0.0;
    if (kilometres)
        bar.length /= 1000.0;
    bar.labels = scaleLabels(bar.length, unitLabel);
    const int a = bar.segment;
    bar.tickX[0] = 0;
    bar.tickX[1] = 2 * a;
    bar.tickX[2] = 4 * a;
    bar.tickX[3] = 8 * a;
    return bar;
}

QString longitudeLabel(double degrees)
{
    return QString::number(std::fabs(degrees), 'g', 6) + (degrees < 0 ? " W" : " E");
}

QString latitudeLabel(double degrees)
{
    return QString::number(std::fabs(degrees), 'g', 6) + (degrees < 0 ? " S" : " N");
}

bool graticule(double lon1, double lat1, double lon2, double lat2, QPointF mapPos, int mapWidth, int mapHeight,
               double latInterval, double lonInterval, Graticule* out, QString* why)
{
    *out = Graticule();
    // The negated comparison refuses NaN as well as zero and negative intervals.
    if (!(latInterval > 0.0) || !(lonInterval > 0.0)) {
        *why = QStringLiteral("经纬网格间隔必须大于0");
        return false;
    }
    const double west = std::min(lon1, lon2), east = std::max(lon1, lon2);
    const double north = std::max(lat1, lat2), south = std::min(lat1, lat2);
    const double lonSpan = east - west, latSpan = north - south;
    if (!(lonSpan > 0.0) || !(latSpan > 0.0) || mapWidth <= 0 || mapHeight <= 0) {
        *why = QStringLiteral("底图范围为空");
        return false;
    }
    const double xPerDegree = mapWidth / lonSpan, yPerDegree = mapHeight / latSpan;

    // The first meridian east of the west edge, the first parallel at or
    // south of the north edge; values come from whole multiples so that
    // they do not drift. Each line stands where its own value is on the
    // map: a step of whole pixels added up would carry the fraction it
    // drops into every later line (a step of 1.7 px drawn as 1 px put the
    // lines of a city-sized map into its western half).
    const double k0 = std::floor(west / lonInterval + kEps) + 1.0;
    for (int i = 0; i < kMaxGraticuleLines; ++i) {
        const double lon = (k0 + i) * lonInterval;
        // Meridians on the west or east edge are left out: with west 116.0 and interval 0.1 the
        // first one is 116.1.
        if (!(east - lon > kEps * lonInterval))
            break;
        const float x = static_cast<float>(mapPos.x() + (lon - west) * xPerDegree);
        out->meridians.push_back({lon, x, longitudeLabel(lon)});
    }
    // A parallel on the north edge itself is kept. North 39.95 with interval 0.1 gives
    // floor(399.5) = 399, so 39.9 comes first and the values fall from there.
    const double m0 = std::floor(north / latInterval + kEps);
    for (int j = 0; j < kMaxGraticuleLines; ++j) {
        const double lat = (m0 - j) * latInterval;
        if (!(lat - south > kEps * latInterval))
            break;
        const float y = static_cast<float>(mapPos.y() + (north - lat) * yPerDegree);
        out->parallels.push_back({lat, y, latitudeLabel(lat)});
    }
    return true;
}

QColor categoryColour(int code)
{
    static const int palette[kPaletteSize][3] = {
        {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
        {255, 255, 255}, {0, 0, 0},   {127, 0, 0},   {0, 127, 0},   {0, 0, 127},   {127, 127, 0},
        {0, 127, 127}, {127, 0, 127}, {127, 127, 127}, {51, 0, 0},  {0, 51, 0},    {0, 0, 51},
        {51, 51, 0},   {0, 51, 51},   {51, 0, 51},   {51, 51, 51}};
    if (code < 0 || code >= kPaletteSize)
        return QColor(192, 192, 192);
    return QColor(palette[code][0], palette[code][1], palette[code][2]);
}

bool validTemplateName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.size() > 64 || name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool cjk = u >= 0x4E00 && u <= 0x9FFF;
        // Dots and path separators are in neither set, so a name can add no folder or suffix to
        // the file name built from it.
        const bool ascii = (u < 128) && (c.isLetterOrNumber() || c == '_' || c == '-' || c == ' ');
        if (!cjk && !ascii)
            return false;
    }
    return true;
}

} // namespace chartroom
