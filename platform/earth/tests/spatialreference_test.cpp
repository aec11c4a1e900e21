// Spatial references against values from cs2cs and gdaltransform (PROJ 9.1,
// GDAL 3.6 on Debian 12); the commands are beside each table row.
#include <earth/GeoData.h>
#include <earth/SpatialReference.h>

#include <osg/CoordinateSystemNode>
#include <osg/Matrixd>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace earth;

namespace {

struct TransformCase
{
    const char* from;
    const char* to;
    osg::Vec3d in;       // longitude first for geographic systems
    osg::Vec3d expected; // easting first for projected systems
    // Besides bounding the forward result, a value above 0.1 marks a row whose return trip is
    // checked more loosely.
    double tolerance;
};

// echo "lat lon h" | cs2cs -d 6 <from> <to>  (or gdaltransform, lon lat)
const TransformCase kCases[] = {
    {"EPSG:4326", "EPSG:32650", {116.4, 39.9, 50}, {448709.380192, 4416830.562172, 50}, 1e-5},
    {"wgs84", "EPSG:4978", {116.4, 39.9, 50}, {-2178657.082725, 4388876.233551, 4069505.747982}, 1e-5},
    {"EPSG:4326", "spherical-mercator", {116.4, 39.9, 0}, {12957588.728337, 4851421.175183, 0}, 1e-5},
    {"EPSG:4326", "EPSG:32756", {151.21, -33.86, 0}, {334416.393990, 6251925.360352, 0}, 1e-5},
    // CGCS2000 3-degree Gauss-Krueger: EPSG axis order is northing first; ours is easting first.
    {"EPSG:4490", "EPSG:4547", {114.3, 30.5, 0}, {528799.742479, 3375580.000222, 0}, 1e-5},
    // gdaltransform -s_srs EPSG:4326 -t_srs "+proj=tmerc ... +ellps=GRS80"
    {"EPSG:4326", "+proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m +no_defs",
     {116.4, 39.9, 0}, {448688.855734416, 4418598.00125859, 0}, 1e-5},
    // A datum shift (WGS84 to OSGB36); the chosen operation may differ by grids, so metre tolerance.
    {"EPSG:4326", "EPSG:27700", {-0.1, 51.5, 30}, {531979.292119872, 179606.908824599, 30}, 1.0},
    // Geocentric to geographic: cs2cs -d 8 EPSG:4978 EPSG:4326
    {"EPSG:4978", "EPSG:4326", {-2187110.4, 4380000.5, 4091000.7}, {116.53480097, 40.07236151, 10661.61893346}, 1e-6},
};

} // namespace

TEST(SpatialReference, TransformsMatchCs2cs)
{
    for (const TransformCase& c : kCases) {
        // Names the row in a failure message, since all rows share the same assertions. A failed
        // ASSERT ends the whole test, so the rows after it do not run.
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        osg::ref_ptr<SpatialReference> from = SpatialReference::create(c.from);
        osg::ref_ptr<SpatialReference> to = SpatialReference::create(c.to);
        ASSERT_TRUE(from.valid());
        ASSERT_TRUE(to.valid());
        osg::Vec3d out;
        ASSERT_TRUE(from->transform(c.in, to.get(), out));
        // a row's tolerance is in its output's units (degrees for a geographic system)
        EXPECT_NEAR(out.x(), c.expected.x(), c.tolerance);
        EXPECT_NEAR(out.y(), c.expected.y(), c.tolerance);
        // Height stays in metres even when x and y are degrees, so a geographic target gets its
        // own bound instead of the row's degree tolerance.
        EXPECT_NEAR(out.z(), c.expected.z(), to->isGeographic() ? 1e-4 : c.tolerance);

        // and back
        osg::Vec3d back;
        // The return trip starts from the computed point, not the table's expected one, so the
        // rounding of the printed values does not enter the comparison.
        ASSERT_TRUE(to->transform(out, from.get(), back));
        // The bound follows the units of the source system: 1e-8 degrees is about a millimetre on
        // the ground, and 1e-4 is a tenth of a millimetre in metres.
        const double tolBack = from->isGeographic() ? 1e-8 : 1e-4;
        EXPECT_NEAR(back.x(), c.in.x(), c.tolerance > 0.1 ? 1e-3 : tolBack);
        EXPECT_NEAR(back.y(), c.in.y(), c.tolerance > 0.1 ? 1e-3 : tolBack);
    }
}

TEST(SpatialReference, KindsNamesAndInputForms)
{
    // One spelling of a reference and what it must be recognised as. Each row sets exactly one of
    // the three kind flags; an epsg of 0 means the code is not checked for that row.
    struct Form
    {
        const char* text;
        bool geographic, projected, geocentric;
        int epsg;
    };
    const Form forms[] = {
        {"wgs84", true, false, false, 4326},
        {"epsg:4326", true, false, false, 4326},
        {"EPSG:32650", false, true, false, 32650},
        {"+proj=utm +zone=50 +datum=WGS84 +units=m +no_defs", false, true, false, 0},
        {"+proj=longlat +datum=WGS84", true, false, false, 0},
        {"EPSG:4978", false, false, true, 4978},
        {"spherical-mercator", false, true, false, 3857},
        {"cgcs2000", true, false, false, 4490},
        // ESRI flavour as projection files carry it
        {"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
         "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]",
         true, false, false, 0},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.text);
        osg::ref_ptr<SpatialReference> srs = SpatialReference::create(f.text, "");
        ASSERT_TRUE(srs.valid());
        EXPECT_EQ(srs->isGeographic(), f.geographic);
        EXPECT_EQ(srs->isProjected(), f.projected);
        EXPECT_EQ(srs->isGeocentric(), f.geocentric);
        if (f.epsg)
            EXPECT_EQ(srs->getEPSG(), f.epsg);
        // The text is kept as given, not normalised: "epsg:4326" stays in lower case and "wgs84"
        // is not replaced by its code, even though both resolve to 4326.
        EXPECT_EQ(srs->getHorizInitString(), f.text);
        EXPECT_FALSE(srs->getWKT().empty());
        EXPECT_FALSE(srs->getName().empty());
    }
    // The two texts differ, so equivalence has to be judged on the systems they name and not on
    // the init strings.
    EXPECT_TRUE(SpatialReference::create("wgs84")->isEquivalentTo(SpatialReference::create("EPSG:4326")));
    EXPECT_FALSE(SpatialReference::create("wgs84")->isEquivalentTo(SpatialReference::create("EPSG:32650")));
    EXPECT_TRUE(SpatialReference::create("spherical-mercator")->isSphericalMercator());
    EXPECT_TRUE(SpatialReference::create("EPSG:32650")->isUTM());
}

TEST(SpatialReference, RejectsWhatIsNotACrs)
{
    // Covers empty text, free text, an EPSG number that does not resolve, an unknown projection
    // and WKT that breaks off. Both ways of obtaining a reference must answer null, so callers can
    // test the pointer.
    const char* bad[] = {"", "not a reference", "EPSG:999999", "+proj=nonsense", "GEOGCS[broken"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(SpatialReference::create(b), nullptr);
        EXPECT_EQ(SpatialReference::get(b), nullptr);
    }
    osg::ref_ptr<SpatialReference> wgs = SpatialReference::create("wgs84");
    // The sevens are a marker: a transform that fails must return false and leave the output
    // argument as it was.
    osg::Vec3d out(7, 7, 7);
    EXPECT_FALSE(wgs->transform(osg::Vec3d(1, 2, 3), nullptr, out));
    EXPECT_EQ(out, osg::Vec3d(7, 7, 7));
}

TEST(SpatialReference, WebAddressesAreNotFetched)
{
    // Projection text from a file may name a web address: refused, and no
    // connection is made to it (a loopback listener of this test).
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads this as the buffer size and writes back the length used, so it has to be
    // set before the call.
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // From here the kernel completes connections into the backlog by itself, so an attempt made
    // during create() is still waiting to be seen by the later accept4.
    ASSERT_EQ(listen(server, 4), 0);
    // The port was left at zero, so bind picked a free one; this call reads it back into the
    // address for use in the URL.
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // The listener never sends a reply, so a fetch would wait for one; the limit makes such a
    // failure show after two seconds.
    setenv("GDAL_HTTP_TIMEOUT", "2", 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/crs.prj";
    EXPECT_EQ(SpatialReference::create(url), nullptr);
    // Has to come after create() has returned, because only then does an empty queue show that no
    // connection was made.
    const int peer = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_LT(peer, 0) << "the address was fetched";
    if (peer >= 0)
        close(peer);
    close(server);
    // The environment belongs to the whole process, so the setting is removed before it can reach
    // other tests.
    unsetenv("GDAL_HTTP_TIMEOUT");
    // EPSG's own addresses name a system without any fetch.
    EXPECT_NE(SpatialReference::create("http://www.opengis.net/def/crs/EPSG/0/4326"), nullptr);
}

TEST(SpatialReference, GetSharesInstances)
{
    // These compare pointers, not contents: get() must hand back the very same object for
    // spellings that differ in case or use an alias.
    EXPECT_EQ(SpatialReference::get("EPSG:4326"), SpatialReference::get("epsg:4326"));
    EXPECT_EQ(SpatialReference::get("wgs84"), SpatialReference::get("EPSG:4326"));
    EXPECT_NE(SpatialReference::get("wgs84"), SpatialReference::get("EPSG:3857"));
}

TEST(SpatialReference, UtmFromLonLat)
{
    struct Zone
    {
        double lon, lat;
        int epsg;
    };
    // The zone is floor((lon + 180) / 6) + 1, added to 32600 in the north or 32700 in the south.
    // For 116.4 that is floor(49.4) + 1 = 50, hence 32650. The other rows sit at the limits: -180
    // opens zone 1, 179.99 still falls in zone 60, longitude 0 starts zone 31, latitude 0 counts
    // as north and -0.0001 as south.
    const Zone zones[] = {{116.4, 39.9, 32650}, {151.21, -33.86, 32756}, {-180.0, 0.0, 32601},
                          {179.99, 10.0, 32660}, {-0.1, 51.5, 32630}, {0.0, -0.0001, 32731}};
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.epsg);
        const SpatialReference* utm = wgs->createUTMFromLonLat(z.lon, z.lat);
        ASSERT_NE(utm, nullptr);
        EXPECT_EQ(utm->getEPSG(), z.epsg);
    }
    // On another datum the zone keeps that datum: CGCS2000 zone 50N at the
    // cs2cs point of EPSG:4326 -> 32650 differs by less than a millimetre.
    const SpatialReference* cgcs = SpatialReference::get("cgcs2000");
    // Uses the overload taking Angle, which must choose the same zone as plain degrees do.
    const SpatialReference* utm = cgcs->createUTMFromLonLat(Angle(116.4), Angle(39.9));
    ASSERT_NE(utm, nullptr);
    EXPECT_TRUE(utm->isProjected());
    EXPECT_NE(utm->getName().find("UTM zone 50N"), std::string::npos);
    osg::Vec3d out;
    // Source and target share the CGCS2000 datum, so this is a pure projection without a datum
    // shift.
    ASSERT_TRUE(cgcs->transform(osg::Vec3d(116.4, 39.9, 0), utm, out));
    EXPECT_NEAR(out.x(), 448709.380192, 1e-3);
    EXPECT_NEAR(out.y(), 4416830.562172, 1e-3);
    // A different point in the same zone returns the same pointer, so the result depends on the
    // zone and not on the exact coordinates.
    EXPECT_EQ(utm, cgcs->createUTMFromLonLat(116.0, 40.0)); // cached
}

TEST(SpatialReference, WorldCoordinates)
{
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    osg::Vec3d world;
    // World coordinates are geocentric metres: the expected values are those of the EPSG:4978 row
    // in the table above.
    ASSERT_TRUE(wgs->transformToWorld(osg::Vec3d(116.4, 39.9, 50), world));
    EXPECT_NEAR(world.x(), -2178657.082725, 1e-5);
    EXPECT_NEAR(world.y(), 4388876.233551, 1e-5);
    EXPECT_NEAR(world.z(), 4069505.747982, 1e-5);

    // Projected systems reach the world through their geographic system.
    const SpatialReference* utm = SpatialReference::get("EPSG:32650");
    osg::Vec3d world2;
    // The input is the same place expressed in UTM, so it must land on the world point found from
    // longitude and latitude.
    ASSERT_TRUE(utm->transformToWorld(osg::Vec3d(448709.380192, 4416830.562172, 50), world2));
    EXPECT_NEAR((world2 - world).length(), 0.0, 1e-4);

    osg::Vec3d back;
    double h = 0;
    // The optional last argument receives the height above the ellipsoid, here the 50 m that went
    // into the world point.
    ASSERT_TRUE(utm->transformFromWorld(world, back, &h));
    EXPECT_NEAR(back.x(), 448709.380192, 1e-4);
    EXPECT_NEAR(back.y(), 4416830.562172, 1e-4);
    EXPECT_NEAR(h, 50.0, 1e-6);

    EXPECT_EQ(wgs->getGeocentricSRS()->getEPSG(), 4978);
    EXPECT_EQ(utm->getGeographicSRS()->getEPSG(), 4326);
    EXPECT_NEAR(wgs->getEllipsoid()->getRadiusEquator(), 6378137.0, 1e-9);
    // Follows from the equatorial radius and the WGS84 flattening: 6378137 * (1 - 1 /
    // 298.257223563).
    EXPECT_NEAR(wgs->getEllipsoid()->getRadiusPolar(), 6356752.314245179, 1e-6);

    // The local frame's up axis points away from the centre.
    osg::Matrixd l2w;
    ASSERT_TRUE(wgs->createLocalToWorld(osg::Vec3d(116.4, 39.9, 0), l2w));
    // transform3x3 leaves out the matrix's translation, which is needed because up is a direction
    // and not a position.
    osg::Vec3d up = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, 1), l2w);
    osg::Vec3d radial = world;
    radial.normalize();
    // On an ellipsoid the surface normal and the line from the centre differ by up to about 0.2
    // degrees, so the dot product is just under 1. An axis pointing inwards would give nearly -1.
    EXPECT_GT(up * radial, 0.99);
}

TEST(GeoPoint, FromWorldAndTransform)
{
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    GeoPoint p;
    // A default point has no reference system and stays invalid until fromWorld fills it in.
    EXPECT_FALSE(p.isValid());
    ASSERT_TRUE(p.fromWorld(wgs, osg::Vec3d(-2187110.4, 4380000.5, 4091000.7)));
    // A height derived from world coordinates is measured from the ellipsoid, not the terrain, so
    // the mode has to be absolute.
    EXPECT_EQ(p.altitudeMode(), ALTMODE_ABSOLUTE);
    EXPECT_NEAR(p.x(), 116.53480097, 1e-8);
    EXPECT_NEAR(p.y(), 40.07236151, 1e-8);
    EXPECT_NEAR(p.z(), 10661.61893346, 1e-6);
    osg::Vec3d world;
    ASSERT_TRUE(p.toWorld(world));
    // The length of the difference covers all three axes at once, closing the round trip to within
    // 0.01 mm.
    EXPECT_NEAR((world - osg::Vec3d(-2187110.4, 4380000.5, 4091000.7)).length(), 0.0, 1e-5);

    GeoPoint utm = GeoPoint(wgs, 116.4, 39.9, 50, ALTMODE_ABSOLUTE).transform(SpatialReference::get("EPSG:32650"));
    ASSERT_TRUE(utm.isValid());
    EXPECT_NEAR(utm.x(), 448709.380192, 1e-5);
    EXPECT_NEAR(utm.y(), 4416830.562172, 1e-5);

    GeoPoint onGround(wgs, 116.4, 39.9);
    // Without a height and mode the point is taken as relative to the ground, unlike the absolute
    // points above.
    EXPECT_EQ(onGround.altitudeMode(), ALTMODE_RELATIVE);
    // Pins the number itself, so reordering the enumeration fails here.
    EXPECT_EQ(static_cast<int>(ALTMODE_ABSOLUTE), 0);
    // Without a reference system there is nothing to express the point in, so the call reports
    // failure.
    EXPECT_FALSE(GeoPoint().fromWorld(nullptr, world));
}

TEST(GeoExtent, ContainsIntersectsTransform)
{
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    GeoExtent e(wgs, 100, 20, 120, 40);
    EXPECT_TRUE(e.isValid());
    EXPECT_DOUBLE_EQ(e.width(), 20);
    double cx, cy;
    ASSERT_TRUE(e.getCentroid(cx, cy));
    EXPECT_DOUBLE_EQ(cx, 110);
    EXPECT_DOUBLE_EQ(cy, 30);
    // The edges belong to the extent: its south-west corner counts as inside.
    EXPECT_TRUE(e.contains(100, 20));
    EXPECT_FALSE(e.contains(99.9, 30));
    // The two share only the corner from 119 to 120 east and 39 to 40 north.
    EXPECT_TRUE(e.intersects(GeoExtent(wgs, 119, 39, 130, 50)));
    // The latitudes still overlap, but 121 lies beyond the eastern edge at 120; a gap on one axis
    // is enough to separate them.
    EXPECT_FALSE(e.intersects(GeoExtent(wgs, 121, 39, 130, 50)));
    EXPECT_FALSE(GeoExtent::INVALID.isValid());

    // A point given in UTM (cs2cs value of 116.4, 39.9) lies inside.
    EXPECT_TRUE(e.contains(448709.380192, 4416830.562172, SpatialReference::get("EPSG:32650")));

    GeoExtent merc = GeoExtent(wgs, -180, -85.0511287798066, 180, 85.0511287798066)
                         .transform(SpatialReference::get("spherical-mercator"));
    ASSERT_TRUE(merc.isValid());
    // Half the width of the Mercator world is pi * 6378137 metres.
    EXPECT_NEAR(merc.xMax(), 20037508.342789244, 1e-3);
    // Near 85 degrees one degree of latitude spans about 1.3 million projected metres, so a tenth
    // of a metre still fixes the latitude to about 1e-7 degrees.
    EXPECT_NEAR(merc.yMax(), 20037508.342789244, 1e-1);
}
