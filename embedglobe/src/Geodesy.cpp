/*
 * Converts between WGS84 degrees and metres on a transverse Mercator plane, and builds areas,
 * lengths and frame corners on that. toUtm() and fromUtm() are inverses only when given the same
 * meridian and south flag. The area and frame functions take one meridian, from the first corner
 * or the centre, and use it for all points so that they share a plane. The two length functions
 * work from the caller's spatial reference instead and leave out segments that cannot be
 * transformed. No state is kept between calls.
 */
#include "Geodesy.h"

#include <compat/cstring.h>

#include <earth/SpatialReference.h>

#include <cmath>
#include <sstream>

namespace terrastage {

namespace {

const earth::SpatialReference* lonLat() { return earth::SpatialReference::get("+proj=latlong +ellps=WGS84"); }

const earth::SpatialReference* utm(double meridian)
{
    std::ostringstream def;
    // A global locale with a decimal comma or digit grouping would otherwise write numbers that
    // PROJ cannot parse.
    def.imbue(std::locale::classic());
    // UTM about any meridian (PROJ's utm wants a zone number instead)
    def << "+proj=tmerc +lat_0=0 +k=0.9996 +ellps=WGS84 +x_0=500000 +y_0=0 +lon_0=" << meridian;
    return earth::SpatialReference::get(def.str());
}

bool inRange(double lon, double lat) { return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180; }

} // namespace

// The cast cuts off the fraction: 116.4 gives 50.4 and so zone 50, -0.5 gives 30.9 and so zone 30.
int utmZone(double lon) { return lon < 0 ? int((lon + 180) / 6 + 1) : int(lon / 6 + 31); }

// Zone 50 gives 300 - 183 = 117 degrees, the middle of 114 to 120.
double centralMeridian(int zone) { return 6.0 * zone - 183.0; }

bool toUtm(double lon, double lat, double meridian, double& e, double& n, bool* south)
{
    const earth::SpatialReference* from = lonLat();
    const earth::SpatialReference* to = utm(meridian);
    osg::Vec3d out;
    if (!from || !to || !from->transform(osg::Vec3d(lon, lat, 0), to, out))
        return false;
    e = out.x();
    n = out.y();
    // Read before the offset is added, since the sign is lost afterwards: -1,000 becomes
    // 9,999,000.
    if (south)
        *south = n < 0;
    if (n < 0)
        n += 10000000.0;
    return true;
}

bool fromUtm(double e, double n, double meridian, bool south, double& lon, double& lat)
{
    const earth::SpatialReference* from = utm(meridian);
    const earth::SpatialReference* to = lonLat();
    osg::Vec3d out;
    if (!from || !to || !from->transform(osg::Vec3d(e, south ? n - 10000000.0 : n, 0), to, out))
        return false;
    lon = out.x();
    lat = out.y();
    return true;
}

double outlineArea(const std::vector<osg::Vec3d>& corners)
{
    const size_t n = corners.size();
    if (n <= 2)
        return 0.0;
    const double meridian = centralMeridian(utmZone(corners[0].x()));
    std::vector<osg::Vec2d> xy;
    for (const osg::Vec3d& c : corners) {
        // Values outside the degree range are used as they stand, without projection.
        double e = c.x(), north = c.y();
        if (inRange(c.x(), c.y()))
            toUtm(c.x(), c.y(), meridian, e, north);
        xy.emplace_back(e, north);
    }
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const osg::Vec2d& a = xy[i];
        // The modulo joins the last corner to the first. A 10 by 10 square sums to 200 and gives
        // 100; fabs() makes the winding direction irrelevant.
        const osg::Vec2d& b = xy[(i + 1) % n];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::fabs(sum) / 2.0;
}

double chordLength(const std::vector<osg::Vec3d>& points, const earth::SpatialReference* srs)
{
    double total = 0.0;
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty list.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        osg::Vec3d a, b;
        if (srs && srs->transformToWorld(points[i], a) && srs->transformToWorld(points[i + 1], b))
            total += (b - a).length();
    }
    return total;
}

double utmPathLength(const std::vector<osg::Vec3d>& points, const earth::SpatialReference* srs)
{
    double total = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const earth::SpatialReference* zone = srs ? srs->createUTMFromLonLat(points[i].x(), points[i].y()) : nullptr;
        osg::Vec3d a, b;
        if (zone && srs->transform(points[i], zone, a) && srs->transform(points[i + 1], zone, b))
            total += std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    return total;
}

std::string lengthLabel(double metres)
{
    // Exactly 1,000 m is a kilometre.
    if (metres >= 1000.0)
        return compat::FormatC("%.3f 千米", metres / 1000.0);
    return compat::FormatC("%.3f 米", metres);
}

bool frameCorners(double lon, double lat, double angleDeg, double width, double height, double scale,
                  std::vector<osg::Vec3d>& corners)
{
    if (!std::isfinite(lon) || !std::isfinite(lat) || !inRange(lon, lat))
        return false;
    const double meridian = centralMeridian(utmZone(lon));
    double e = 0, n = 0;
    bool south = false;
    if (!toUtm(lon, lat, meridian, e, n, &south))
        return false;
    // Fractions of a pixel are dropped, so a width of 100.9 counts as 100.
    const double w = double(int(width)), h = double(int(height));
    const double t = angleDeg * M_PI / 180.0;
    const double px[4] = {0, w, w, 0}, py[4] = {0, 0, h, h};
    std::vector<osg::Vec3d> out;
    for (int i = 0; i < 4; ++i) {
        const double dx = px[i] - w / 2, dy = py[i] - h / 2;
        const double x = e + scale * (std::cos(t) * dx - std::sin(t) * dy);
        // Rows count downwards, hence the minus. For 200 x 100 pixels of 2 m, the first corner
        // lies at (-200, +100) from the centre, the north-west; turned by 90 degrees it moves to
        // (+100, +200), the north-east.
        const double y = n - scale * (std::sin(t) * dx + std::cos(t) * dy);
        double clon = 0, clat = 0;
        // The centre's south flag serves all corners, even across the equator: 10,000,100 becomes
        // 100, just north of it.
        if (!fromUtm(x, y, meridian, south, clon, clat))
            return false;
        out.emplace_back(clon, clat, 0.0);
    }
    corners = out;
    return true;
}

} // namespace terrastage
