/*
 * Computes distances, bearings, end points and in-between points on the earth along three kinds of
 * path: great circles on a sphere, rhumb lines of constant bearing, and geodesics on an ellipsoid.
 * The functions taking separate latitudes and longitudes work in radians, except the two geodesic
 * ones, which hand degrees straight to the geodesic library. Overloads taking vectors read x as
 * longitude and y as latitude in degrees and convert them. The rhumb functions share the two
 * helpers for stretched latitude and longitude wrapping.
 */
#include <earth/GeoMath.h>
#include <earth/SpatialReference.h>

#include <osg/CoordinateSystemNode>
#include <osg/Math>

#include <geodesic.h>

#include <algorithm>
#include <cmath>

namespace earth {

double GeoMath::distance(double lat1, double lon1, double lat2, double lon2, double radius)
{
    const double dLat = lat2 - lat1;
    const double dLon = lon2 - lon1;
    // Haversine formula. On the equator with 90 degrees between the points, a is 0.5, atan2 gives
    // 45 degrees, and doubling it gives the 90 degree arc.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return radius * 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
}

// Geographic points are measured along the surface at the equator's radius and their heights are
// ignored; all others get the straight distance, z included.
double GeoMath::distance(const osg::Vec3d& p1, const osg::Vec3d& p2, const SpatialReference* srs)
{
    if (srs && srs->isGeographic()) {
        const double r = srs->getEllipsoid() ? srs->getEllipsoid()->getRadiusEquator() : WGS84_RADIUS_EQUATOR;
        return distance(osg::DegreesToRadians(p1.y()), osg::DegreesToRadians(p1.x()), osg::DegreesToRadians(p2.y()),
                        osg::DegreesToRadians(p2.x()), r);
    }
    return (p2 - p1).length();
}

double GeoMath::distance(const std::vector<osg::Vec3d>& points, const SpatialReference* srs)
{
    double total = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        // Without an SRS the points are taken as degrees, not as projected metres. Fewer than two
        // points give 0.
        if (srs)
            total += distance(points[i - 1], points[i], srs);
        else
            total += distance(osg::DegreesToRadians(points[i - 1].y()), osg::DegreesToRadians(points[i - 1].x()),
                              osg::DegreesToRadians(points[i].y()), osg::DegreesToRadians(points[i].x()));
    }
    return total;
}

// Clockwise from north, in -pi..pi, so west is negative. Due east along the equator x is 0 and y
// positive, which gives pi/2.
double GeoMath::bearing(double lat1, double lon1, double lat2, double lon2)
{
    const double dLon = lon2 - lon1;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    return std::atan2(y, x);
}

void GeoMath::destination(double lat1, double lon1, double brng, double dist, double& outLat, double& outLon,
                          double radius)
{
    const double d = dist / radius;
    outLat = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(brng));
    // Needs outLat from the line before. The longitude is not wrapped: 20 degrees east from 170 on
    // the equator gives 190.
    outLon = lon1 + std::atan2(std::sin(brng) * std::sin(d) * std::cos(lat1),
                               std::cos(d) - std::sin(lat1) * std::sin(outLat));
}

void GeoMath::midpoint(double lat1, double lon1, double lat2, double lon2, double& outLat, double& outLon)
{
    const double dLon = lon2 - lon1;
    // Adds both points' unit vectors, with longitudes counted from the first point; the sum points
    // at the midpoint, so its length doesn't matter.
    const double bx = std::cos(lat2) * std::cos(dLon);
    const double by = std::cos(lat2) * std::sin(dLon);
    outLat = std::atan2(std::sin(lat1) + std::sin(lat2), std::sqrt((std::cos(lat1) + bx) * (std::cos(lat1) + bx) + by * by));
    outLon = lon1 + std::atan2(by, std::cos(lat1) + bx);
}

namespace {
// Stretched latitude difference of a rhumb line.
double deltaPsi(double lat1, double lat2)
{
    // Zero for equal latitudes, which callers must catch before dividing by it.
    return std::log(std::tan(M_PI / 4 + lat2 / 2) / std::tan(M_PI / 4 + lat1 / 2));
}

// Takes the shorter way round: 350 degrees becomes -10. One correction is enough only while the
// difference stays within a full turn.
double wrapLon(double dLon)
{
    if (std::fabs(dLon) > M_PI)
        dLon = dLon > 0 ? -(2 * M_PI - dLon) : (2 * M_PI + dLon);
    return dLon;
}
} // namespace

double GeoMath::rhumbDistance(double lat1, double lon1, double lat2, double lon2, double radius)
{
    const double dLat = lat2 - lat1;
    const double dLon = wrapLon(lon2 - lon1);
    const double dPsi = deltaPsi(lat1, lat2);
    // q scales longitude to ground distance. On an east-west course dLat / dPsi becomes 0 / 0, so
    // its limit, the cosine, stands in: at latitude 60 ten degrees of longitude count as five.
    const double q = std::fabs(dPsi) > 1e-12 ? dLat / dPsi : std::cos(lat1);
    return std::sqrt(dLat * dLat + q * q * dLon * dLon) * radius;
}

double GeoMath::rhumbDistance(const std::vector<osg::Vec3d>& points, double radius)
{
    double total = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        total += rhumbDistance(osg::DegreesToRadians(points[i - 1].y()), osg::DegreesToRadians(points[i - 1].x()),
                               osg::DegreesToRadians(points[i].y()), osg::DegreesToRadians(points[i].x()), radius);
    return total;
}

double GeoMath::rhumbBearing(double lat1, double lon1, double lat2, double lon2)
{
    const double dLon = wrapLon(lon2 - lon1);
    return std::atan2(dLon, deltaPsi(lat1, lat2));
}

void GeoMath::rhumbDestination(double lat1, double lon1, double brng, double dist, double& outLat, double& outLon,
                               double radius)
{
    const double d = dist / radius;
    double lat2 = lat1 + d * std::cos(brng);
    // Past a pole the latitude folds back: 95 degrees becomes 85.
    if (std::fabs(lat2) > M_PI / 2)
        lat2 = lat2 > 0 ? M_PI - lat2 : -M_PI - lat2;
    const double dPsi = deltaPsi(lat1, lat2);
    const double q = std::fabs(dPsi) > 1e-12 ? (lat2 - lat1) / dPsi : std::cos(lat1);
    const double dLon = d * std::sin(brng) / q;
    outLat = lat2;
    // Wraps to -pi..pi. The extra full turn in 3 pi keeps fmod's argument positive for westward
    // results: 190 + 540 = 730, which leaves 10, minus 180 is -170.
    outLon = std::fmod(lon1 + dLon + 3 * M_PI, 2 * M_PI) - M_PI;
}

void GeoMath::interpolate(double lat1, double lon1, double lat2, double lon2, double t, double& outLat,
                          double& outLon)
{
    // unit vectors of both points and the angle between them
    const osg::Vec3d a(std::cos(lat1) * std::cos(lon1), std::cos(lat1) * std::sin(lon1), std::sin(lat1));
    const osg::Vec3d b(std::cos(lat2) * std::cos(lon2), std::cos(lat2) * std::sin(lon2), std::sin(lat2));
    // atan2 of cross and dot product stays accurate for tiny angles, where acos of the dot product
    // loses digits.
    const double d = std::atan2((a ^ b).length(), a * b);
    osg::Vec3d p;
    // For points that coincide sin(d) is near 0 and can't be divided by, so they are blended
    // linearly.
    if (d < 1e-12) {
        p = a * (1.0 - t) + b * t;
    } else {
        const double s = std::sin(d);
        p = a * (std::sin((1.0 - t) * d) / s) + b * (std::sin(t * d) / s);
    }
    outLat = std::atan2(p.z(), std::sqrt(p.x() * p.x() + p.y() * p.y()));
    outLon = std::atan2(p.y(), p.x());
}

void GeoMath::rhumbInterpolate(double lat1, double lon1, double lat2, double lon2, double t, double& outLat,
                               double& outLon)
{
    // A rhumb line is straight in Mercator's stretched latitude (which is
    // infinite at the poles: stay a hair short of them).
    const double limit = M_PI / 2 - 1e-9;
    lat1 = std::max(-limit, std::min(limit, lat1));
    lat2 = std::max(-limit, std::min(limit, lat2));
    const double psi1 = std::log(std::tan(M_PI / 4 + lat1 / 2));
    const double psi2 = std::log(std::tan(M_PI / 4 + lat2 / 2));
    const double dLon = wrapLon(lon2 - lon1);
    // On one parallel the latitude needs no detour through psi; otherwise psi moves linearly and
    // is turned back into a latitude.
    if (std::fabs(psi2 - psi1) < 1e-12) {
        outLat = lat1 + (lat2 - lat1) * t;
    } else {
        const double psi = psi1 + (psi2 - psi1) * t;
        outLat = 2.0 * std::atan(std::exp(psi)) - M_PI / 2;
    }
    outLon = std::remainder(lon1 + dLon * t, 2 * M_PI);
}

// Angles are in degrees, and outDist is in the unit of a. azi2 is the onward direction at the
// second point, not the bearing back to the first.
void GeoMath::geodesicInverse(double lat1, double lon1, double lat2, double lon2, double& outDist, double& azi1,
                              double& azi2, double a, double f)
{
    geod_geodesic g;
    geod_init(&g, a, f);
    geod_inverse(&g, lat1, lon1, lat2, lon2, &outDist, &azi1, &azi2);
}

void GeoMath::geodesicDirect(double lat1, double lon1, double azi1, double dist, double& lat2, double& lon2,
                             double& azi2, double a, double f)
{
    geod_geodesic g;
    geod_init(&g, a, f);
    geod_direct(&g, lat1, lon1, azi1, dist, &lat2, &lon2, &azi2);
}

} // namespace earth
