// Geodesic helpers. The great-circle and rhumb-line forms work on a sphere
// (angles in radians, as the classic globe helpers do); the geodesic forms
// solve on the WGS84 (or a given) ellipsoid with degrees, as geod does.
#pragma once

#include <earth/Export.h>

#include <osg/Vec3d>

#include <vector>

namespace earth {

class SpatialReference;

// How lines between geographic points run: along great circles or along
// rhumb lines (constant bearing).
enum GeoInterpolation
{
    GEOINTERP_GREAT_CIRCLE = 0,
    GEOINTERP_RHUMB_LINE = 1,
    GEOINTERP_DEFAULT = GEOINTERP_GREAT_CIRCLE
};

class EARTH_EXPORT GeoMath
{
public:
    static constexpr double WGS84_RADIUS_EQUATOR = 6378137.0;
    static constexpr double WGS84_FLATTENING = 1.0 / 298.257223563;

    // Great-circle distance (haversine) in metres; radians.
    static double distance(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad,
                           double radius = WGS84_RADIUS_EQUATOR);
    // Between two points of srs: great circle on the ellipsoid's equatorial
    // radius when geographic (x lon, y lat in degrees), else straight line.
    static double distance(const osg::Vec3d& p1, const osg::Vec3d& p2, const SpatialReference* srs = nullptr);
    // Sum over consecutive points (degrees, x lon, y lat).
    static double distance(const std::vector<osg::Vec3d>& points, const SpatialReference* srs = nullptr);

    // Initial great-circle bearing, radians clockwise from north.
    static double bearing(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad);
    static void destination(double lat1Rad, double lon1Rad, double bearingRad, double distance,
                            double& out_lat2Rad, double& out_lon2Rad, double radius = WGS84_RADIUS_EQUATOR);
    static void midpoint(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad,
                         double& out_latRad, double& out_lonRad);

    // Rhumb-line (loxodrome) helpers on a sphere; radians.
    static double rhumbDistance(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad,
                                double radius = WGS84_RADIUS_EQUATOR);
    // Sum over consecutive points (degrees, x lon, y lat).
    static double rhumbDistance(const std::vector<osg::Vec3d>& points, double radius = WGS84_RADIUS_EQUATOR);
    static double rhumbBearing(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad);
    static void rhumbDestination(double lat1Rad, double lon1Rad, double bearingRad, double distance,
                                 double& out_latRad, double& out_lonRad, double radius = WGS84_RADIUS_EQUATOR);

    // The point a fraction t (0..1) of the way from point 1 to point 2:
    // along the great circle (spherical linear interpolation), or along the
    // rhumb line. Radians; longitudes come back in -pi..pi.
    static void interpolate(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad, double t,
                            double& out_latRad, double& out_lonRad);
    static void rhumbInterpolate(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad, double t,
                                 double& out_latRad, double& out_lonRad);

    // Ellipsoidal geodesics (Karney), degrees and metres; azimuths clockwise
    // from north. flattening 0 gives a sphere.
    static void geodesicInverse(double lat1, double lon1, double lat2, double lon2, double& out_distance,
                                double& out_azi1, double& out_azi2, double a = WGS84_RADIUS_EQUATOR,
                                double f = WGS84_FLATTENING);
    static void geodesicDirect(double lat1, double lon1, double azi1, double distance, double& out_lat2,
                               double& out_lon2, double& out_azi2, double a = WGS84_RADIUS_EQUATOR,
                               double f = WGS84_FLATTENING);
};

} // namespace earth
