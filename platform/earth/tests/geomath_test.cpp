// Geodesic helpers against geod (PROJ 9.1).
#include <earth/GeoMath.h>
#include <earth/SpatialReference.h>

#include <osg/Math>

#include <gtest/gtest.h>

using namespace earth;

TEST(GeoMath, EllipsoidalGeodesicsMatchGeod)
{
    // echo "39.9 116.4 31.23 121.47" | geod +ellps=WGS84 -I -f %.6f
    double dist, azi1, azi2;
    GeoMath::geodesicInverse(39.9, 116.4, 31.23, 121.47, dist, azi1, azi2);
    EXPECT_NEAR(dist, 1065615.457, 1e-3);
    EXPECT_NEAR(azi1, 152.946533, 1e-6);
    EXPECT_NEAR(azi2 - 180.0, -24.094858, 1e-6); // geod prints the back azimuth

    // echo "39.9 116.4 45 1000000" | geod +ellps=WGS84 -f %.8f
    double lat2, lon2;
    GeoMath::geodesicDirect(39.9, 116.4, 45.0, 1000000.0, lat2, lon2, azi2);
    EXPECT_NEAR(lat2, 45.92590036, 1e-8);
    EXPECT_NEAR(lon2, 125.51730153, 1e-8);
    EXPECT_NEAR(azi2 - 180.0, -128.77648962, 1e-7);
}

TEST(GeoMath, SphericalHelpersMatchGeodOnASphere)
{
    // echo "39.9 116.4 31.23 121.47" | geod +a=6378137 +b=6378137 -I -f %.8f
    const double lat1 = osg::DegreesToRadians(39.9), lon1 = osg::DegreesToRadians(116.4);
    const double lat2 = osg::DegreesToRadians(31.23), lon2 = osg::DegreesToRadians(121.47);
    EXPECT_NEAR(GeoMath::distance(lat1, lon1, lat2, lon2), 1068272.848, 1e-3);
    EXPECT_NEAR(osg::RadiansToDegrees(GeoMath::bearing(lat1, lon1, lat2, lon2)), 153.04505881, 1e-7);

    double la, lo;
    GeoMath::destination(lat1, lon1, GeoMath::bearing(lat1, lon1, lat2, lon2), 1068272.848, la, lo);
    EXPECT_NEAR(osg::RadiansToDegrees(la), 31.23, 1e-7);
    EXPECT_NEAR(osg::RadiansToDegrees(lo), 121.47, 1e-7);

    // Points in degrees, geographic system: the same great circle.
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    EXPECT_NEAR(GeoMath::distance(osg::Vec3d(116.4, 39.9, 0), osg::Vec3d(121.47, 31.23, 0), wgs), 1068272.848, 1e-3);
    // A projected system measures straight lines.
    EXPECT_DOUBLE_EQ(GeoMath::distance(osg::Vec3d(0, 0, 0), osg::Vec3d(3, 4, 0), SpatialReference::get("EPSG:32650")), 5.0);
}

TEST(GeoMath, RhumbLines)
{
    const double r = 6378137.0;
    // Along the equator and along a meridian a rhumb line is an arc.
    // echo "0 0 0 1" | geod +a=6378137 +b=6378137 -I  ->  111319.491
    std::vector<osg::Vec3d> equator = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    EXPECT_NEAR(GeoMath::rhumbDistance(equator, r), 3 * 111319.491, 3e-3);
    EXPECT_NEAR(GeoMath::rhumbDistance(0, 0, osg::DegreesToRadians(10.0), 0, r), r * osg::DegreesToRadians(10.0), 1e-6);
    // Along a parallel: the arc of the small circle.
    const double lat = osg::DegreesToRadians(60.0);
    EXPECT_NEAR(GeoMath::rhumbDistance(lat, 0, lat, osg::DegreesToRadians(2.0), r),
                r * std::cos(lat) * osg::DegreesToRadians(2.0), 1e-6);
    EXPECT_NEAR(GeoMath::rhumbBearing(lat, 0, lat, 0.1), M_PI / 2, 1e-12);

    // Destination and distance agree.
    double la, lo;
    GeoMath::rhumbDestination(0.5, 1.0, 0.7, 900000.0, la, lo, r);
    EXPECT_NEAR(GeoMath::rhumbDistance(0.5, 1.0, la, lo, r), 900000.0, 1e-4);
    EXPECT_NEAR(GeoMath::rhumbBearing(0.5, 1.0, la, lo), 0.7, 1e-9);
    EXPECT_DOUBLE_EQ(GeoMath::rhumbDistance(std::vector<osg::Vec3d>{}, r), 0.0);
}

TEST(Units, ConvertQualifiedValues)
{
    EXPECT_DOUBLE_EQ(Units::convert(Units::KILOMETERS, Units::METERS, 2.5), 2500.0);
    EXPECT_DOUBLE_EQ(Distance(3, Units::YARDS).as(Units::FEET), 9.0);
    EXPECT_NEAR(Angle(180, Units::DEGREES).as(Units::RADIANS), M_PI, 1e-15);
    double out = -1;
    EXPECT_FALSE(Units::convert(Units::METERS, Units::DEGREES, 1.0, out));
    EXPECT_EQ(out, -1);
    Units u;
    EXPECT_TRUE(Units::parse("px", u));
    EXPECT_EQ(u, Units::PIXELS);
    EXPECT_FALSE(Units::parse("furlongs", u));
}
