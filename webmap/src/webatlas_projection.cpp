// The map service's planar projection (polynomials per latitude band) and its
// pixel and tile numbering.
#include "webatlas/webatlas.h"

#include "webatlas/qbrowser.h"

#include <QDebug>

#include <climits>
#include <cmath>

namespace {

// Lower latitude bounds in descending order. Row i of kCoefficients belongs to entry i here, so
// the two tables must be changed together.
const int kBands[6] = {75, 60, 45, 30, 15, 0};

// As sx reads a row, entries 0 and 1 are the linear terms for longitude, 2 to 8 the polynomial in
// latitude, and 9 the divisor that scales latitude first.
const double kCoefficients[6][10] = {
    {-0.0015702102444, 111320.7020616939, 1704480524535203, -10338987376042340, 26112667856603880,
     -35149669176653700, 26595700718403920, -10725012454188240, 1800819912950474, 82.5},
    {0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
     -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5},
    {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
     -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5},
    {0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
     -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5},
    {-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
     54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5},
    {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
     2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45},
};

double signOf(double v)
{
    return v < 0 ? -1.0 : 1.0;
}

// floor(v) as an int; out-of-range values are clamped and NaN reads as 0.
int floorToInt(double v)
{
    if (std::isnan(v))
        return 0;
    const double f = std::floor(v);
    // The limits are tested before the cast because converting a double outside the range of int
    // is undefined behaviour in C++.
    if (f <= double(INT_MIN))
        return INT_MIN;
    if (f >= double(INT_MAX))
        return INT_MAX;
    return int(f);
}

} // namespace

// Wraps a into the range from lo to hi by whole spans. With -180 and 180, 190 becomes -170 and 900
// becomes 180; a value already on either bound stays there.
double Webatlas::ft(double a, double lo, double hi)
{
    // An empty span or a non-finite value would never settle: leave a as it is.
    if (!std::isfinite(a) || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return a;
    const double span = hi - lo;
    if (a > hi)
        a -= std::ceil((a - hi) / span) * span;
    // The step above jumps the whole distance at once, so this loop just corrects what
    // floating-point rounding may leave over.
    while (a > hi)
        a -= span;
    if (a < lo)
        a += std::ceil((lo - a) / span) * span;
    while (a < lo)
        a += span;
    return a;
}

// Clamps a to the range. NaN passes through unchanged, and if lo exceeds hi the result is hi.
double Webatlas::lt(double a, double lo, double hi)
{
    return std::min(std::max(a, lo), hi);
}

// Works on absolute values and puts the signs back afterwards, so points mirrored across the
// equator or the zero meridian give mirrored results for the same row. A list with fewer than ten
// coefficients yields a NaN point.
QPointF Webatlas::sx(QPointF point, const QList<double>& c)
{
    if (c.size() < 10)
        return QPointF(qQNaN(), qQNaN());
    const double x = signOf(point.x()) * (c[0] + c[1] * std::fabs(point.x()));
    const double t = std::fabs(point.y()) / c[9];
    const double y = c[2] + c[3] * t + c[4] * t * t + c[5] * std::pow(t, 3) + c[6] * std::pow(t, 4)
                     + c[7] * std::pow(t, 5) + c[8] * std::pow(t, 6);
    return QPointF(x, signOf(point.y()) * y);
}

QPointF Webatlas::lngLatToPoint(double lng, double lat)
{
    lng = ft(lng, -180, 180);
    // Latitude is limited to -74 to 74. The negated comparison also catches NaN, which becomes 74,
    // so the band search below gets a real number.
    if (lat < -74)
        lat = -74;
    else if (!(lat < 74))
        lat = 74;

    int band = -1;
    // Takes the first bound that is not above the latitude: 40 fails 75, 60 and 45, then matches
    // 30, giving row 3.
    for (int i = 0; i < 6 && band < 0; ++i) {
        if (lat >= kBands[i])
            band = i;
    }
    for (int i = 5; i >= 0 && band < 0; --i) {
        if (lat <= -kBands[i])
            band = i;
    }
    QList<double> c;
    for (double v : kCoefficients[band])
        c << v;
    return sx(QPointF(lng, lat), c);
}

// At zoom 18 one planar unit is one pixel, and each zoom level below halves that. At zoom 10 the
// scale is 1/256, so x = 12913201 becomes pixel 50442.
QPoint Webatlas::pointToPixel(QPointF point, int zoom)
{
    const double scale = std::pow(2.0, zoom - 18);
    return QPoint(floorToInt(point.x() * scale), floorToInt(point.y() * scale));
}

// Tiles are 256 pixels wide. Dividing by 256.0 and flooring puts pixel -1 in tile -1, where
// integer division would give 0; pixel 50442 falls in tile 197.
QPoint Webatlas::pixelToTile(QPoint pixel)
{
    return QPoint(floorToInt(pixel.x() / 256.0), floorToInt(pixel.y() / 256.0));
}

QPoint Webatlas::lngLatToTileBaiDu(double lng, double lat, int zoom)
{
    return pixelToTile(pointToPixel(lngLatToPoint(lng, lat), zoom));
}

// Reads "lng,lat": parts that are not numbers read as 0; fewer than two parts
// or non-finite values are refused.
static bool readCorner(const QString& text, double* lng, double* lat)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return false;
    *lng = parts[0].toDouble();
    *lat = parts[1].toDouble();
    return std::isfinite(*lng) && std::isfinite(*lat);
}

void Webatlas::slotOnGetTileCount(QString leftBottom, QString rightTop)
{
    countTiles(leftBottom, rightTop);
}

// Fills the tile ranges for all zooms from 4 to 19. Refused corners leave the earlier ranges as
// they were, so callers must check the result before reading them.
bool Webatlas::countTiles(const QString& leftBottom, const QString& rightTop)
{
    double lng1 = 0, lat1 = 0, lng2 = 0, lat2 = 0;
    if (!readCorner(leftBottom, &lng1, &lat1) || !readCorner(rightTop, &lng2, &lat2)) {
        qWarning() << "slotOnGetTileCount>>> refused corners" << leftBottom << rightTop;
        return false;
    }
    for (int z = 4; z <= 19; ++z) {
        const QPoint a = lngLatToTileBaiDu(lng1, lat1, z);
        const QPoint b = lngLatToTileBaiDu(lng2, lat2, z);
        // Taking the minimum and maximum per axis lets the two corners come in either order.
        m_minTiles[z - 4] = QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
        m_maxTiles[z - 4] = QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    }
    return true;
}

// Finds the box around the vertices in pixels and asks the page to convert its two corners. The
// output strings hold pixel values, not longitude and latitude, and either pointer may be null.
void Webatlas::getRangePoint(QStringList pList, int zoom, QString* leftBottom, QString* rightTop)
{
    Q_UNUSED(zoom);
    bool first = true;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    for (const QString& entry : pList) {
        const QStringList parts = entry.split(QLatin1Char(','));
        // Pixel x and y are the third and fourth fields; shorter entries are skipped. Text that is
        // not a whole number reads as 0 and still widens the box.
        if (parts.size() < 4)
            continue;
        const int x = parts[2].toInt();
        const int y = parts[3].toInt();
        if (first) {
            xMin = xMax = x;
            yMin = yMax = y;
            first = false;
        } else {
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
    }
    if (first) {
        // No vertex: nothing to convert.
        if (leftBottom)
            leftBottom->clear();
        if (rightTop)
            rightTop->clear();
        return;
    }
    // Pixel y grows downwards here, so the bottom edge has the largest y. Vertices (10, 50) and
    // (30, 20) give left bottom "10,50" and right top "30,20".
    if (leftBottom)
        *leftBottom = QStringLiteral("%1,%2").arg(xMin).arg(yMax);
    if (rightTop)
        *rightTop = QStringLiteral("%1,%2").arg(xMax).arg(yMin);
    // The right top corner is sent first and the left bottom second; the two scripts carry no
    // label to tell them apart.
    m_browser->slotOnRunJs(QStringLiteral("pixelToPointBaiDu(%1,%2)").arg(xMax).arg(yMin));
    m_browser->slotOnRunJs(QStringLiteral("pixelToPointBaiDu(%1,%2)").arg(xMin).arg(yMax));
}
