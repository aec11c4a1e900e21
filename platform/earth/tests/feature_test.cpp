// Geometry, features and styles by numbers: buffer and intersects against
// OGR itself (Debian's python with GDAL) on the same WKT, great-circle and
// rhumb interpolation against geod and PROJ's Mercator.
#include <earth/Feature.h>
#include <earth/Geometry.h>
#include <earth/Style.h>

#include <osg/Math>

#include <gtest/gtest.h>

#include <sstream>

#include "earthfixtures.h"
#include "testsupport.h"

using namespace earth;
using namespace earth::Symbology;

namespace {

// Answers of the OGR peer, one per request line.
std::vector<std::string> askOgr(const std::string& requests)
{
    // One process answers the whole batch, so a test collects its requests first and matches
    // answers by position.
    bool ok = false;
    const std::string out = earthtest::runTool(
        suitetest::python(), {suitetest::sourceDir() + "/platform/earth/tests/fixtures/ogr_peer.py"}, requests, &ok);
    // ASSERT needs a void function, so this only records the failure. The list is then empty, and
    // the callers' size checks stop the test.
    EXPECT_TRUE(ok);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A 100 by 100 square with a 20 by 20 hole in the middle, both counterclockwise and without
// repeating the first point, which makes 8 points in all.
osg::ref_ptr<Polygon> squareWithHole()
{
    osg::ref_ptr<Polygon> p = new Polygon();
    for (auto v : {osg::Vec3d(0, 0, 0), osg::Vec3d(100, 0, 0), osg::Vec3d(100, 100, 0), osg::Vec3d(0, 100, 0)})
        p->push_back(v);
    osg::ref_ptr<Ring> hole = new Ring();
    for (auto v : {osg::Vec3d(40, 40, 0), osg::Vec3d(60, 40, 0), osg::Vec3d(60, 60, 0), osg::Vec3d(40, 60, 0)})
        hole->push_back(v);
    p->getHoles().push_back(hole);
    return p;
}

} // namespace

// Buffers each shape here, then sends input and result to OGR, which answers with its own area,
// the area of our result and a measure of how far they differ.
TEST(Geometry, BufferMatchesOgrOnTheSameWkt)
{
    struct Case
    {
        osg::ref_ptr<Geometry> geom;
        double distance;
        int cornerSegs;
    };
    // The lines are 30 apart, so at distance 20 the bands cover y from -20 to 20 and from 10 to
    // 50. The strip from 10 to 20 would count twice if the parts were not merged.
    osg::ref_ptr<MultiGeometry> multi = new MultiGeometry();
    multi->add(GeometryUtils::geometryFromWKT("LINESTRING (0 0, 50 0)"));
    multi->add(GeometryUtils::geometryFromWKT("LINESTRING (0 30, 50 30)"));
    // The triangle's inscribed circle has a radius of about 2.9, so a band of 1 on each side
    // leaves an opening in the middle.
    osg::ref_ptr<Ring> ring = new Ring();
    for (auto v : {osg::Vec3d(0, 0, 0), osg::Vec3d(10, 0, 0), osg::Vec3d(10, 10, 0)})
        ring->push_back(v);
    // The order matters: the checks after the loop pick the eroded square by index 4 and the ring
    // by index 6.
    const Case cases[] = {
        {GeometryUtils::geometryFromWKT("POINT (500000 3300000)"), 1000.0, 0},
        {GeometryUtils::geometryFromWKT("LINESTRING (0 0, 1000 0, 1000 1000)"), 25.0, 0},
        {GeometryUtils::geometryFromWKT("LINESTRING (0 0, 1000 0, 1000 1000)"), 25.0, 3},
        {squareWithHole(), 5.0, 0},     // the hole shrinks
        {squareWithHole(), -10.0, 0},   // a negative distance erodes
        {multi, 20.0, 0},               // two bands that merge
        {ring, 1.0, 0},                 // a ring is a closed line: an annulus
        {GeometryUtils::geometryFromWKT("MULTIPOINT ((0 0), (10 0))"), 2.0, 8},
    };
    std::string requests;
    std::vector<osg::ref_ptr<Geometry>> results;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.geom.valid());
        osg::ref_ptr<Geometry> out;
        // A cornerSegs of 0 leaves the number of segments to the library, while 3 and 8 set it.
        ASSERT_TRUE(c.geom->buffer(c.distance, out, BufferParameters(BufferParameters::CAP_DEFAULT,
                                                                      BufferParameters::JOIN_ROUND, c.cornerSegs)));
        ASSERT_TRUE(out.valid());
        EXPECT_TRUE(out->getType() == Geometry::TYPE_POLYGON || out->getType() == Geometry::TYPE_MULTI);
        const std::string input = GeometryUtils::geometryToWKT(c.geom.get());
        const std::string ours = GeometryUtils::geometryToWKT(out.get());
        // Tabs separate the fields because WKT itself holds spaces and commas. OGR gets 8 segments
        // where the case says 0, so the comparison also pins the library's default to 8.
        requests += "buffer\t" + input + "\t" + std::to_string(c.distance) + "\t" +
                    std::to_string(c.cornerSegs > 0 ? c.cornerSegs : 8) + "\t" + ours + "\n";
        results.push_back(out);
    }
    const std::vector<std::string> answers = askOgr(requests);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        double ogrArea = 0, ourArea = 0, diff = -1;
        std::istringstream(answers[i]) >> ogrArea >> ourArea >> diff;
        EXPECT_GT(ogrArea, 0.0);
        // The tolerance grows with the shape: the buffer of 1000 around a point covers about 3.12
        // million, which allows 0.003. Equal areas don't prove equal shapes, so diff is bounded
        // too.
        EXPECT_NEAR(ourArea, ogrArea, ogrArea * 1e-9);
        EXPECT_LT(diff, ogrArea * 1e-9);
    }
    // the annulus keeps its hole; the eroded square has one still
    EXPECT_FALSE(static_cast<Polygon*>(results[6].get())->getHoles().empty());
    // Eroding by 10 brings the outer edge in to 10..90 and widens the hole from 40..60 to 30..70,
    // so a ring of ground remains around it.
    EXPECT_FALSE(static_cast<Polygon*>(results[4].get())->getHoles().empty());
}

TEST(Geometry, IntersectsMatchesOgr)
{
    // The less obvious pairs: (5 5) lies in the hole and (1 1) in the solid part; the parallel
    // lines have overlapping bounding boxes but never meet; the two squares share just the corner
    // (10 10), which counts as intersecting; and (5.5 5.5) is on the second part of the multi
    // line, so testing the first part alone would miss it.
    const char* pairs[][2] = {
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", "LINESTRING (-5 5, 15 5)"},
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", "LINESTRING (-5 15, 15 15)"},
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 8 2, 8 8, 2 8, 2 2))", "POINT (5 5)"},
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 8 2, 8 8, 2 8, 2 2))", "POINT (1 1)"},
        {"LINESTRING (0 0, 10 10)", "LINESTRING (0 10, 10 0)"},
        {"LINESTRING (0 0, 10 10)", "LINESTRING (0 1, 10 11)"},
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", "POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))"},
        {"MULTILINESTRING ((0 0, 1 1), (5 5, 6 6))", "POINT (5.5 5.5)"},
    };
    std::string requests;
    std::vector<bool> ours;
    for (const auto& p : pairs) {
        osg::ref_ptr<Geometry> a = GeometryUtils::geometryFromWKT(p[0]);
        osg::ref_ptr<Geometry> b = GeometryUtils::geometryFromWKT(p[1]);
        ASSERT_TRUE(a.valid() && b.valid()) << p[0] << " / " << p[1];
        ours.push_back(a->intersects(b.get()));
        // Asked both ways round, since the two kinds of geometry may take different paths through
        // the code.
        EXPECT_EQ(b->intersects(a.get()), ours.back()) << "symmetric";
        requests += std::string("intersects\t") + p[0] + "\t" + p[1] + "\n";
    }
    const std::vector<std::string> answers = askOgr(requests);
    ASSERT_EQ(answers.size(), ours.size());
    int hits = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i], answers[i] == "1") << pairs[i][0] << " / " << pairs[i][1];
        hits += ours[i];
    }
    // Both outcomes have to occur, so a method and a peer that each gave one constant answer could
    // not pass together.
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, static_cast<int>(ours.size()));
}

TEST(Geometry, RefusesWhatItCannotDo)
{
    osg::ref_ptr<Geometry> line = GeometryUtils::geometryFromWKT("LINESTRING (0 0, 10 0)");
    // out starts with a known geometry, so a refused call that cleared or replaced it would show
    // in the pointer comparison below.
    osg::ref_ptr<Geometry> out = line.get(); // must stay untouched
    EXPECT_FALSE(line->buffer(1.0, out, BufferParameters(BufferParameters::CAP_FLAT)));
    EXPECT_FALSE(line->buffer(1.0, out, BufferParameters(BufferParameters::CAP_DEFAULT, BufferParameters::JOIN_MITRE)));
    EXPECT_EQ(out.get(), line.get());
    // One point makes no line: buffer and intersects return false, and the WKT writer gives an
    // empty string.
    osg::ref_ptr<LineString> tooShort = new LineString();
    tooShort->push_back(osg::Vec3d(1, 1, 0));
    EXPECT_FALSE(tooShort->buffer(1.0, out));
    EXPECT_FALSE(tooShort->intersects(line.get()));
    // Text that goes wrong halfway yields null, not a line made of the points read so far.
    EXPECT_EQ(GeometryUtils::geometryFromWKT("LINESTRING (0 0, x 1)"), nullptr);
    EXPECT_EQ(GeometryUtils::geometryToWKT(tooShort.get()), "");
}

TEST(Geometry, PartsPointsAndCopies)
{
    osg::ref_ptr<Polygon> p = squareWithHole();
    EXPECT_EQ(p->getTotalPointCount(), 8);
    EXPECT_TRUE(p->contains2D(10, 10));
    EXPECT_FALSE(p->contains2D(50, 50)); // in the hole
    // The signed area is that of the outer ring alone, 100 * 100, without taking off the hole's
    // 400; it is positive because the ring runs counterclockwise. The length below does include
    // the hole.
    EXPECT_DOUBLE_EQ(p->getSignedArea2D(), 10000.0);
    EXPECT_DOUBLE_EQ(p->getLength(), 400.0 + 80.0);
    osg::ref_ptr<osg::Vec3dArray> all = p->createVec3dArray();
    ASSERT_EQ(all->size(), 8u);
    // The outer ring's four points come first, so index 4 is the first point of the hole.
    EXPECT_EQ((*all)[4], osg::Vec3d(40, 40, 0));

    osg::ref_ptr<MultiGeometry> m = new MultiGeometry();
    m->add(p.get());
    m->add(GeometryUtils::geometryFromWKT("LINESTRING (0 0, 3 4)"));
    osg::ref_ptr<Geometry> copy = m->clone();
    // Clearing the holes in the clone would also empty p if the two shared their parts.
    static_cast<Polygon*>(static_cast<MultiGeometry*>(copy.get())->getComponents()[0].get())->getHoles().clear();
    EXPECT_EQ(p->getHoles().size(), 1u) << "a clone is deep";
    // 8 points of the polygon and its hole plus 2 of the line, so the original collection is
    // untouched as well.
    EXPECT_EQ(m->getTotalPointCount(), 10);
    // The collection is mixed; the type reported is that of the polygon, which was added first.
    EXPECT_EQ(m->getComponentType(), Geometry::TYPE_POLYGON);
    int parts = 0;
    for (GeometryIterator it(m.get()); it.hasMore(); it.next())
        ++parts;
    EXPECT_EQ(parts, 3); // polygon, its hole, the line
    EXPECT_EQ(m->getBounds().xMax(), 100.0);

    // WKT in and out keeps holes, kinds and heights
    osg::ref_ptr<Geometry> back = GeometryUtils::geometryFromWKT(GeometryUtils::geometryToWKT(p.get()));
    ASSERT_TRUE(back.valid());
    ASSERT_EQ(back->getType(), Geometry::TYPE_POLYGON);
    EXPECT_EQ(static_cast<Polygon*>(back.get())->getHoles().size(), 1u);
    // WKT closes a ring by writing its first point again, so reading it has to drop that fifth
    // point.
    EXPECT_EQ(back->size(), 4u) << "the closing point is not repeated";
    osg::ref_ptr<Geometry> z = GeometryUtils::geometryFromWKT("LINESTRING Z (1 2 3, 4 5 6)");
    EXPECT_EQ(z->back(), osg::Vec3d(4, 5, 6));
    // The exact text is pinned: whole numbers without decimals and no space after the comma.
    EXPECT_EQ(GeometryUtils::geometryToWKT(z.get()), "LINESTRING Z (1 2 3,4 5 6)");

    // Up and then right is clockwise, so rewind has to reverse the order of the points.
    osg::ref_ptr<Ring> cw = new Ring();
    for (auto v : {osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0), osg::Vec3d(1, 1, 0)})
        cw->push_back(v);
    EXPECT_EQ(cw->getOrientation(), Geometry::ORIENTATION_CW);
    cw->rewind(Geometry::ORIENTATION_CCW);
    EXPECT_EQ(cw->getOrientation(), Geometry::ORIENTATION_CCW);
}

TEST(GeoMath, GreatCircleInterpolationMatchesGeodOnASphere)
{
    // geod gives n_S + 1 points evenly spaced along the geodesic; on a
    // sphere that is the great circle.
    const double ends[][4] = {{39.9, 116.4, 40.7, -74.0}, {-33.9, 151.2, 51.5, -0.1}, {0.0, 10.0, 0.0, 20.0}};
    // The first pair passes close to the north pole and over the antimeridian, the second goes
    // from one hemisphere to the other, and the third follows the equator.
    for (const auto& e : ends) {
        // Equal a and b make geod's ellipsoid a sphere. The string is split at spaces further
        // down, so no argument may contain one.
        const QString args = QString("+a=6378137 +b=6378137 +lat_1=%1 +lon_1=%2 +lat_2=%3 +lon_2=%4 +n_S=8 -f %.10f")
                                 .arg(e[0]).arg(e[1]).arg(e[2]).arg(e[3]);
        bool ok = false;
        std::istringstream in(earthtest::runTool("geod", args.split(' '), "", &ok));
        ASSERT_TRUE(ok);
        int k = 0;
        for (double lat, lon; in >> lat >> lon; ++k) {
            double la, lo;
            // 8 segments give 9 points, so point k lies at the fraction k / 8.
            GeoMath::interpolate(osg::DegreesToRadians(e[0]), osg::DegreesToRadians(e[1]), osg::DegreesToRadians(e[2]),
                                 osg::DegreesToRadians(e[3]), k / 8.0, la, lo);
            EXPECT_NEAR(osg::RadiansToDegrees(la), lat, 1e-8) << k;
            // Longitudes are compared modulo 360: 190 and -170 differ by 360, and remainder turns
            // that into 0.
            EXPECT_NEAR(std::remainder(osg::RadiansToDegrees(lo) - lon, 360.0), 0.0, 1e-8) << k;
        }
        // The loop ends quietly at the first thing it can't read, so the count proves that every
        // point was compared.
        EXPECT_EQ(k, 9);
    }
}

TEST(GeoMath, RhumbInterpolationIsStraightInMercator)
{
    // A rhumb line is a straight line in Mercator: project the ends with
    // PROJ, interpolate there, and bring the points back with invproj.
    const double a[2] = {116.4, 39.9}, b[2] = {-74.0 + 360.0, 40.7 + 15.0}; // east across the antimeridian
    bool ok = false;
    // +over stops PROJ from wrapping longitudes beyond 180, which would bring the end back to -74.
    std::istringstream ends(earthtest::runTool("proj", {"+proj=merc", "+R=6378137", "+over", "-f", "%.6f"},
                                               QString("%1 %2\n%3 %4\n").arg(a[0]).arg(a[1]).arg(b[0]).arg(b[1]).toStdString(),
                                               &ok));
    ASSERT_TRUE(ok);
    double x0, y0, x1, y1;
    ASSERT_TRUE(ends >> x0 >> y0 >> x1 >> y1);
    std::string mid;
    // Equal steps in projected metres are equal steps along the rhumb line, so k / 8 means the
    // same here as in the call below.
    for (int k = 0; k <= 8; ++k)
        mid += QString("%1 %2\n").arg(x0 + (x1 - x0) * k / 8.0, 0, 'f', 6).arg(y0 + (y1 - y0) * k / 8.0, 0, 'f', 6).toStdString();
    std::istringstream back(earthtest::runTool("invproj", {"+proj=merc", "+R=6378137", "+over", "-f", "%.10f"}, mid, &ok));
    ASSERT_TRUE(ok);
    int k = 0;
    for (double lon, lat; back >> lon >> lat; ++k) {
        double la, lo;
        // rhumbInterpolate takes latitude first, hence index 1 before index 0.
        GeoMath::rhumbInterpolate(osg::DegreesToRadians(a[1]), osg::DegreesToRadians(a[0]), osg::DegreesToRadians(b[1]),
                                  osg::DegreesToRadians(b[0]), k / 8.0, la, lo);
        // The tolerance of 1e-7 degrees is about one centimetre on the ground.
        EXPECT_NEAR(osg::RadiansToDegrees(la), lat, 1e-7) << k;
        EXPECT_NEAR(std::remainder(osg::RadiansToDegrees(lo) - lon, 360.0), 0.0, 1e-7) << k;
    }
    EXPECT_EQ(k, 9);
    // along a parallel the latitude stays put
    double la, lo;
    // The usual rhumb formula divides by the difference in Mercator latitude, which is zero on a
    // parallel, so this case needs its own handling. Halfway from 0.1 to 0.3 is 0.2.
    GeoMath::rhumbInterpolate(0.5, 0.1, 0.5, 0.3, 0.5, la, lo);
    EXPECT_DOUBLE_EQ(la, 0.5);
    EXPECT_NEAR(lo, 0.2, 1e-15);
}

TEST(Feature, TessellatedLinesFollowTheirInterpolation)
{
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    const std::vector<osg::Vec3d> parallel = {{100.0, 40.0, 0}, {130.0, 40.0, 100}};
    std::vector<osg::Vec3d> gc, rhumb, flat;
    // Four pieces give five points, so index 2 is the middle of the line; its height is the mean
    // of 0 and 100.
    Features::tessellateLine(parallel, false, wgs, GEOINTERP_GREAT_CIRCLE, 4, 0.0, gc);
    Features::tessellateLine(parallel, false, wgs, GEOINTERP_RHUMB_LINE, 4, 0.0, rhumb);
    ASSERT_EQ(gc.size(), 5u);
    EXPECT_EQ(gc.front(), parallel.front());
    EXPECT_EQ(gc.back(), parallel.back());
    EXPECT_DOUBLE_EQ(gc[2].z(), 50.0);
    // along a parallel the rhumb line keeps its latitude; the great circle
    // runs poleward of it
    EXPECT_NEAR(gc[2].x(), 115.0, 1e-9);
    EXPECT_NEAR(rhumb[2].y(), 40.0, 1e-9);
    // At the middle tan(lat) = tan(40) / cos(15), which gives about 40.98 degrees, well clear of
    // the 40.5 asked for.
    EXPECT_GT(gc[2].y(), 40.5);
    // 1068 km at most 100 km apart: 11 pieces
    const std::vector<osg::Vec3d> line = {{116.4, 39.9, 0}, {121.47, 31.23, 100}};
    // With 0 pieces the maximum length decides instead. gc still holds five points from before, so
    // a size of 12 also shows that the result replaces the old content.
    Features::tessellateLine(line, false, wgs, GEOINTERP_GREAT_CIRCLE, 0, 100000.0, gc);
    EXPECT_EQ(gc.size(), 12u);
    // a closed ring comes back to its start; a projected system stays straight
    const std::vector<osg::Vec3d> tri = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    // Three edges in two pieces each make 6 points, and the return to the start is the seventh. In
    // projected coordinates the great-circle setting has no effect, so the first midpoint is
    // plainly (50, 0, 0).
    Features::tessellateLine(tri, true, SpatialReference::get("EPSG:32650"), GEOINTERP_GREAT_CIRCLE, 2, 0.0, flat);
    ASSERT_EQ(flat.size(), 7u);
    EXPECT_EQ(flat[1], osg::Vec3d(50, 0, 0));
    EXPECT_EQ(flat.back(), tri.front());
}

TEST(Feature, AttributesExtentAndTransform)
{
    const SpatialReference* wgs = SpatialReference::get("wgs84");
    osg::ref_ptr<LineString> line = new LineString();
    line->push_back(osg::Vec3d(114.0, 30.0, 0));
    line->push_back(osg::Vec3d(114.5, 30.5, 0));
    Style style;
    style.getOrCreate<LineSymbol>()->stroke()->color() = Color::Yellow;
    // Passing a style marks it as set, while the interpolation stays unset until it is assigned.
    osg::ref_ptr<Features::Feature> f = new Features::Feature(line.get(), wgs, style, 7);
    EXPECT_EQ(f->getFID(), 7);
    EXPECT_TRUE(f->style().isSet());
    EXPECT_FALSE(f->geoInterp().isSet());
    f->geoInterp() = GEOINTERP_RHUMB_LINE;
    // Pins the number behind the enumerator, not just its name.
    EXPECT_EQ(static_cast<int>(f->geoInterp().get()), 1);
    f->set("name", "管线一");
    f->set("depth", 2.5);
    f->set("count", 3);
    EXPECT_EQ(f->getString("name"), "管线一");
    EXPECT_DOUBLE_EQ(f->getDouble("depth"), 2.5);
    // A number can also be read as text, and it comes out without trailing zeros.
    EXPECT_EQ(f->getString("depth"), "2.5");
    EXPECT_EQ(f->getInt("count"), 3);
    EXPECT_EQ(f->getInt("missing", -1), -1);
    const GeoExtent e = f->getExtent();
    EXPECT_DOUBLE_EQ(e.west(), 114.0);
    EXPECT_DOUBLE_EQ(e.north(), 30.5);

    osg::ref_ptr<Features::Feature> copy = new Features::Feature(*f);
    // transform changes the feature in place, so it is called on a copy. 114 east is the western
    // edge of its UTM zone, three degrees from the central meridian, which puts the easting near
    // 210000.
    ASSERT_TRUE(copy->transform(wgs->createUTMFromLonLat(114.2, 30.2)));
    EXPECT_GT(copy->getGeometry()->front().x(), 100000.0);
    EXPECT_DOUBLE_EQ(f->getGeometry()->front().x(), 114.0) << "the copy has its own geometry";
    osg::BoundingSphered bs;
    ASSERT_TRUE(f->getWorldBound(bs));
    // The distance from the earth's centre at about 30 north shows that the bound is in geocentric
    // metres, not degrees.
    EXPECT_NEAR(bs.center().length(), 6372000.0, 10000.0);
}

TEST(Style, SymbolsKeepTheValuesTheSuiteUses)
{
    // The plain numbers are pinned so that reordering an enum fails here. Clamping and technique
    // are separate enums, so both may hold a 1.
    EXPECT_EQ(AltitudeSymbol::CLAMP_TO_TERRAIN, 1);
    EXPECT_EQ(AltitudeSymbol::TECHNIQUE_SCENE, 1);
    EXPECT_EQ(AltitudeSymbol::TECHNIQUE_DRAPE, 3);
    EXPECT_EQ(GEOINTERP_GREAT_CIRCLE, 0);

    Style s;
    s.getOrCreate<PolygonSymbol>()->fill()->color() = Color(1, 1, 0, 0.55f);
    AltitudeSymbol* alt = s.getOrCreate<AltitudeSymbol>();
    alt->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    alt->verticalOffset() = NumericExpression(0.1);
    LineSymbol* line = s.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color::White;
    line->stroke()->width() = 1.0f;
    line->stroke()->widthUnits() = Units::PIXELS;
    line->tessellation() = 20u;
    RenderSymbol* render = s.getOrCreate<RenderSymbol>();
    render->lighting() = false;
    render->depthOffset()->enabled() = true;
    render->depthOffset()->automatic() = true;
    render->depthOffset()->minBias() = Distance(100, Units::METERS);
    ModelSymbol* model = s.getOrCreate<ModelSymbol>();
    model->url()->setLiteral("./model/tree.ive");
    model->placement() = ModelSymbol::PLACEMENT_RANDOM;
    model->heading() = NumericExpression(-50.0);

    Style copy = s; // a value: later changes stay with their style
    // getOrCreate finds the symbol that is already there, so this recolours the line of s. The
    // copy must stay white and hold a LineSymbol object of its own.
    s.getOrCreate<LineSymbol>()->stroke()->color() = Color(1, 0, 0, 1);
    EXPECT_EQ(copy.get<LineSymbol>()->stroke()->color(), Color::White);
    EXPECT_NE(copy.get<LineSymbol>(), s.get<LineSymbol>());
    EXPECT_DOUBLE_EQ(copy.get<AltitudeSymbol>()->verticalOffset()->eval(), 0.1);
    EXPECT_EQ(copy.get<AltitudeSymbol>()->technique().get(), AltitudeSymbol::TECHNIQUE_DRAPE);
    // isSet tells whether a value was assigned; get answers either way.
    EXPECT_FALSE(copy.get<AltitudeSymbol>()->binding().isSet());
    EXPECT_FALSE(copy.get<RenderSymbol>()->depthTest().isSet());
    EXPECT_TRUE(copy.get<RenderSymbol>()->depthTest().get()) << "unset values hold their default";
    EXPECT_TRUE(copy.get<RenderSymbol>()->depthOffset()->automatic().get());
    EXPECT_EQ(copy.get<ModelSymbol>()->url()->eval(), "./model/tree.ive");
    EXPECT_EQ(copy.get<LineSymbol>()->tessellation().get(), 20u);
    // Polygon, altitude, line, render and model make five: asking for the line symbol repeatedly
    // adds no second one.
    EXPECT_EQ(copy.symbols().size(), 5u);
    copy.remove<ModelSymbol>();
    EXPECT_FALSE(copy.has<ModelSymbol>());

    // Text that is just a number evaluates to it, while an expression that names a field, as in
    // the next line, is not constant.
    EXPECT_DOUBLE_EQ(NumericExpression(std::string("2.5")).eval(), 2.5);
    EXPECT_FALSE(NumericExpression(std::string("[height] * 2")).isConstant());
    // The digits are alpha, blue, green, red, so the last ff is the red part.
    EXPECT_EQ(Color::fromABGR("ff0000ff"), Color(1, 0, 0, 1)); // KML: red
    // The order here is red, green, blue, alpha; 80 in hex is 128, which makes the alpha 128 /
    // 255.
    EXPECT_EQ(Color::fromHTML("#00ff0080"), Color(0, 1, 0, 128 / 255.0f));
    // Text that can't be read as a colour falls back to white.
    EXPECT_EQ(Color::fromHTML("nonsense"), Color::White);
}
