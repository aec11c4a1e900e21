// The model tools' scene pieces, headless: the ring test (cases and
// shapely over a grid), the reading of vertex texts, the area hide over
// paged building boxes, the planning hide's growing polygon, and the
// coordinate location (accepted coordinates, the ground under a place, the
// viewpoint).
#include "sightlinetest.h"

#include "core/AreaHide.h"
#include "core/BuildCallback.h"
#include "core/Location.h"
#include "tools/JHidePCBuilding.h"
#include "tools/JHideRegionalBuilding.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/CoordinateSystemNode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using sightline::pointInPolygon;

namespace {

// The tests build small scene graphs, files and archives, call the tools' functions directly and
// check node masks, texts and images without opening a window. Several expected results come from
// outside: Python computes reference texts and grids, and sqlite3 writes the attribute tables. The
// loader tests run a real background thread and follow it through the queue's count of sleeps, so
// their order matters: wait for the first sleep, add requests, wait for the next sleep, then apply
// the results on the test's own thread. The group of hidden buildings is shared by the whole
// process, so its size is compared with an earlier reading.
osg::ref_ptr<osg::Vec3dArray> ring(std::initializer_list<osg::Vec3d> points)
{
    return new osg::Vec3dArray(points.begin(), points.end());
}

// A building: a paged node over a 10 m box centred at (x, y, 5).
osg::ref_ptr<osg::PagedLOD> building(double x, double y)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    // A single size makes a cube, so this one reaches from z = 0 to z = 10 and its centre stands 5
    // m above the ground.
    geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(x, y, 5), 10.0f)));
    osg::ref_ptr<osg::PagedLOD> lod = new osg::PagedLOD;
    // The child is added without a file name, so nothing has to be paged in and the node's bound
    // comes from the box.
    lod->addChild(geode.get(), 0, 1e7);
    return lod;
}

} // namespace

TEST(AreaHide, RingTestCases)
{
    // The first corner is not repeated at the end, so the ring test must join the last point to
    // the first itself. The point (0, 5) lies on just that closing edge.
    const auto square = ring({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    // The slanted edge is x + y = 10: (5, 5) lies on it and counts as inside, while (6, 6) sums to
    // 12 and is out.
    const auto triangle = ring({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    struct Case {
        const osg::Vec3dArray* ring;
        osg::Vec3d p;
        bool inside;
    } cases[] = {
        {square.get(), {5, 5, 0}, true},
        {square.get(), {15, 5, 0}, false},
        {square.get(), {-1, 5, 0}, false},
        {square.get(), {10, 10, 0}, true},    // on a vertex
        {square.get(), {0, 5, 0}, true},      // on an upright edge
        {triangle.get(), {5, 5, 0}, true},    // on the slanted edge
        {triangle.get(), {6, 6, 0}, false},
        {triangle.get(), {2, 2, 99}, true},   // z plays no part
        {square.get(), {5, 11, -5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointInPolygon(c.p, *c.ring), c.inside) << c.p.x() << "," << c.p.y();
}

TEST(AreaHide, RingTestAgreesWithShapely)
{
    // A concave ring; some grid points lie on its slanted edges and count
    // as inside (shapely's covers).
    const auto shape = ring({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {10, 6, 0}, {0, 20, 0}});
    std::ostringstream code;
    code << "from shapely.geometry import Polygon, Point\n"
            "p = Polygon([(0,0),(20,0),(20,20),(10,6),(0,20)])\n"
            "print(''.join('1' if p.covers(Point(x + 0.5, y + 0.5)) else '0' for y in range(-2, 22) for x in range(-2, 22)))\n";
    bool ok = false;
    const std::string expected = sightlinetest::python(code.str(), &ok);
    ASSERT_TRUE(ok);
    std::string ours;
    // The loops must run as in the Python text, y outside and x inside, because the two strings
    // are compared character by character over 24 * 24 points.
    for (int y = -2; y < 22; ++y)
        for (int x = -2; x < 22; ++x)
            ours += pointInPolygon(osg::Vec3d(x + 0.5, y + 0.5, 0), *shape) ? '1' : '0';
    EXPECT_EQ(ours + "\n", expected);
}

TEST(AreaHide, ReadsVertexTexts)
{
    // Numbers are taken in pairs and z is set to 0. A field that is no number counts as 0, and an
    // odd number at the end is dropped, so "1,2,3" gives one vertex.
    struct Case {
        std::string text;
        std::vector<osg::Vec3d> vertices;
    } cases[] = {
        {"1,2,3,4,5,6", {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}}},
        {"a,b,1.5,-2", {{0, 0, 0}, {1.5, -2, 0}}},
        {"1,2,3", {{1, 2, 0}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sightline::readVertices(c.text), c.vertices) << c.text;
}

TEST(AreaHide, HidesBuildingsWhoseCentresLieInside)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    const auto a = building(0, 0), b = building(100, 0), c = building(1000, 1000);
    group->addChild(a.get());
    group->addChild(b.get());
    group->addChild(c.get());
    const auto two = ring({{0, 0, 0}, {100, 0, 0}}); // on both centres, yet no area
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *two), 0);
    // The long side is x + y = 250. The centres at (0, 0) and (100, 0) are within it, and (1000,
    // 1000) is far outside.
    const auto triangle = ring({{-50, -50, 0}, {300, -50, 0}, {-50, 300, 0}});
    // Other tests in this process also add to the shared group, so the number before the call is
    // kept and just the growth is checked.
    const unsigned keptBefore = sightline::hiddenBuildingGroup()->getNumChildren();
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *triangle), 2);
    // A node mask of 0 keeps every traversal out of the building, which is how it disappears from
    // view.
    EXPECT_EQ(a->getNodeMask(), 0u);
    EXPECT_EQ(b->getNodeMask(), 0u);
    EXPECT_NE(c->getNodeMask(), 0u);
    EXPECT_EQ(sightline::hiddenBuildingGroup()->getNumChildren(), keptBefore + 2);
    // Hidden buildings are not found again.
    const auto everything = ring({{-5000, -5000, 0}, {5000, -5000, 0}, {5000, 5000, 0}, {-5000, 5000, 0}});
    // All three centres lie in this square, yet the result is 1, for the one building that still
    // has a mask.
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *everything), 1);
}

TEST(AreaHide, ComparesCentresAndPolygonInTheWorldFrame)
{
    // Models stand under their placing transforms, as the globe places
    // them: boxes at their own origin, the transforms far out (geocentric
    // metres); the polygon comes from picks in that world frame. A placed
    // model with nothing loaded yet counts at its origin.
    const osg::Vec3d base(-2.2e6, 5.0e6, 3.2e6);
    osg::ref_ptr<osg::Group> group = new osg::Group;
    std::vector<osg::ref_ptr<osg::PagedLOD>> boxes;
    // The polygons below reach from -20 to 100 in x and from -20 to 20 in y, so the first two
    // offsets fall inside and the third, 300 m north in y, stays out.
    for (const osg::Vec3d& offset : {osg::Vec3d(0, 0, 0), osg::Vec3d(60, 0, 0), osg::Vec3d(0, 300, 0)}) {
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(osg::Matrixd::translate(base + offset));
        osg::ref_ptr<osg::Group> inner = new osg::Group; // a group between transform and model
        boxes.push_back(building(0, 0));
        inner->addChild(boxes.back().get());
        place->addChild(inner.get());
        group->addChild(place.get());
    }
    // Without children the node has an invalid bound and so no centre of its own, which leaves the
    // transform's origin as its place. At (30, 10) that lies inside the polygon.
    osg::ref_ptr<osg::PagedLOD> unloaded = new osg::PagedLOD;
    osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(osg::Matrixd::translate(base + osg::Vec3d(30, 10, 0)));
    place->addChild(unloaded.get());
    group->addChild(place.get());
    // A transform above the building group counts too.
    const osg::Vec3d shift(1000, 0, 0);
    osg::ref_ptr<osg::MatrixTransform> world = new osg::MatrixTransform(osg::Matrixd::translate(shift));
    // The calls below are given the inner group, not this transform, so the shift counts just if
    // the search also looks at the parents above its starting node.
    world->addChild(group.get());

    // In their own frames the boxes all sit at the origin, within this ring. Any hit here would
    // mean that the placing transforms were ignored.
    const auto local = ring({{-20, -20, 0}, {100, -20, 0}, {100, 20, 0}, {-20, 20, 0}});
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *local), 0) << "tile-local centres were compared";
    const osg::Vec3d at = base + shift;
    // This ring has the right place but for the 1000 m shift above the group, so it must find
    // nothing.
    const auto unshifted = ring({base + osg::Vec3d(-20, -20, 0), base + osg::Vec3d(100, -20, 0),
                                 base + osg::Vec3d(100, 20, 0), base + osg::Vec3d(-20, 20, 0)});
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *unshifted), 0);
    const auto picks = ring({at + osg::Vec3d(-20, -20, 0), at + osg::Vec3d(100, -20, 0), at + osg::Vec3d(100, 20, 0),
                             at + osg::Vec3d(-20, 20, 0)});
    // Two boxes and the unloaded model are hidden. The two calls before had to leave everything
    // visible, since a hidden node would not be counted here.
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *picks), 3);
    EXPECT_EQ(boxes[0]->getNodeMask(), 0u);
    EXPECT_EQ(boxes[1]->getNodeMask(), 0u);
    EXPECT_NE(boxes[2]->getNodeMask(), 0u);
    EXPECT_EQ(unloaded->getNodeMask(), 0u);
}

TEST(AreaHide, GroundPolygonOnTheGlobeIsComparedLevel)
{
    // Ground points around a model at 110 E, 30 N whose centre stands 5 m
    // up: in the world's own x and y the height shifts the centre as much
    // as 8.7 m southwards would, out of a polygon 12 m deep; level at the
    // polygon's first point it lies inside.
    osg::EllipsoidModel earth;
    double x0, y0, z0;
    earth.convertLatLongHeightToXYZ(osg::DegreesToRadians(30.0), osg::DegreesToRadians(110.0), 0, x0, y0, z0);
    osg::Matrixd enu;
    earth.computeLocalToWorldTransformFromXYZ(x0, y0, z0, enu);
    // OSG multiplies row vectors from the left, so the local point comes first and the matrix
    // after it.
    auto world = [&](double east, double north) { return osg::Vec3d(east, north, 0) * enu; };
    osg::ref_ptr<osg::Group> group = new osg::Group;
    std::vector<osg::ref_ptr<osg::PagedLOD>> models;
    for (double east : {0.0, 100.0}) {
        // In this order the step east is taken in the local frame and the result is then placed on
        // the globe. The second model, 100 m east, lies outside the 40 m wide polygon.
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(osg::Matrixd::translate(east, 0, 0) * enu);
        models.push_back(building(0, 0));
        place->addChild(models.back().get());
        group->addChild(place.get());
    }
    const auto ground = ring({world(-20, -6), world(20, -6), world(20, 6), world(-20, 6)});
    // At 30 N, 5 m of height adds 5 * cos 30 = 4.33 m outwards in the world's x and y, and a metre
    // north takes away sin 30 = 0.5 m. That is a shift of 4.33 / 0.5 = 8.7 m, more than the 6 m
    // from the centre to the polygon's edge.
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *ground), 0) << "world x, y: the height moved it out";
    // Seen level from the first corner, the centre is 20 m east and 6 m north, in the middle of
    // the 40 by 12 m ring. The call before must have hidden nothing for this one to count 1.
    EXPECT_EQ(sightline::hideBuildingsInPolygon(group.get(), *ground, sightline::levelFrameAt((*ground)[0])), 1);
    EXPECT_EQ(models[0]->getNodeMask(), 0u);
    EXPECT_NE(models[1]->getNodeMask(), 0u);
}

TEST(AreaHide, BuildCallbackGathersPagedNodesAndTraverses)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Group> inner = new osg::Group;
    const auto a = building(0, 0), b = building(5, 5);
    osg::ref_ptr<osg::PagedLOD> nested = building(9, 9);
    a->addChild(nested.get(), 0, 1e7); // below a paged node: not gathered
    root->addChild(a.get());
    inner->addChild(b.get());
    root->addChild(inner.get());
    osg::ref_ptr<sightline::BuildCallback> callback = new sightline::BuildCallback;
    // A traversal that counts the geodes it reaches, running the callback on
    // the root as a traversal runs a node's callback.
    struct Counter : osg::NodeVisitor {
        // Visiting all children matters here: a visitor for active children would let the paged
        // nodes choose by distance, and the geode count would depend on the eye point.
        Counter() : osg::NodeVisitor(osg::NodeVisitor::UPDATE_VISITOR, TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode&) override { ++geodes; }
        int geodes = 0;
    } update;
    (*callback)(root.get(), &update);
    // The nodes come in traversal order, and the nested one is left out although it is a paged
    // node too.
    ASSERT_EQ(callback->nodes().size(), 2u);
    EXPECT_EQ(callback->nodes()[0].get(), a.get());
    EXPECT_EQ(callback->nodes()[1].get(), b.get());
    // The three are the boxes of a, of b and of the nested node, so the callback must pass the
    // visitor on even below nodes where its own search stops.
    EXPECT_EQ(update.geodes, 3) << "the traversal went on below the node";
    (*callback)(root.get(), &update);
    // The list is not emptied between runs: the same two nodes are added again, giving 2 + 2
    // entries.
    EXPECT_EQ(callback->nodes().size(), 4u);
}

TEST(AreaHide, PlanningPolygonGrowsUntilTheHandlerIsReset)
{
    sightline::JHidePCBuilding handler;
    // Two points come from this message and one from the third. The message with the other prefix
    // adds nothing, so the polygon has three.
    handler.OnMessage("RemoveModel:0,0,1,0");
    handler.OnMessage("Other:5,5");
    handler.OnMessage("RemoveModel:1,1");
    ASSERT_EQ(handler.polygon()->size(), 3u);
    EXPECT_EQ((*handler.polygon())[2], osg::Vec3d(1, 1, 0));
    handler.InitInstance();
    EXPECT_EQ(handler.polygon()->size(), 0u);

    sightline::JHideRegionalBuilding regional;
    regional.OnMessage("HideRegionalModel:0,0,1,0,1,1");
    regional.OnMessage("HideRegionalModel:2,2,3,3,4,4,5,5");
    // The second message carries four points. Adding them to the first three would have given
    // seven.
    EXPECT_EQ(regional.polygon()->size(), 4u); // replaced, not grown
    EXPECT_EQ(regional.state(), 0);
}

TEST(Location, RefusesCoordinatesOffTheGlobe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits themselves are accepted, and 360 is refused rather than wrapped round to 0. NaN
    // needs its own cases because every ordered comparison with it is false, so a test for
    // "outside the range" alone would let it pass.
    struct Case {
        double lon, lat;
        bool ok;
    } cases[] = {{115.25, 39.26, true}, {-180, -90, true}, {180, 90, true}, {180.0001, 0, false},
                 {0, -90.5, false},     {360, 10, false},   {nan, 0, false},  {0, nan, false}};
    for (const Case& c : cases)
        EXPECT_EQ(sightline::validCoordinates(c.lon, c.lat), c.ok) << c.lon << "," << c.lat;
}

TEST(Location, FindsTheGroundAndLooksDownOnIt)
{
    // A 100 m high plate of two triangles around 116.4 E 39.9 N.
    const earth::SpatialReference* srs = sightlinetest::wgs84();
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    for (const osg::Vec2d& d : {osg::Vec2d(-0.01, -0.01), osg::Vec2d(0.01, -0.01), osg::Vec2d(0.01, 0.01),
                                osg::Vec2d(-0.01, 0.01)}) {
        osg::Vec3d w;
        ASSERT_TRUE(srs->transformToWorld(osg::Vec3d(116.4 + d.x(), 39.9 + d.y(), 100.0), w));
        // The corners become floats at geocentric size, where neighbouring values above 4194304 m
        // are 0.5 m apart, so each may move by up to 0.25 m.
        corners->push_back(osg::Vec3(w));
    }
    osg::ref_ptr<osg::Geometry> plate = new osg::Geometry;
    plate->setVertexArray(corners.get());
    plate->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Geode> ground = new osg::Geode;
    ground->addDrawable(plate.get());

    osg::Vec3d world, geo;
    ASSERT_TRUE(sightline::findGroundPoint(ground.get(), srs, 116.4, 39.9, world));
    ASSERT_TRUE(srs->transformFromWorld(world, geo));
    EXPECT_NEAR(geo.x(), 116.4, 1e-6);
    EXPECT_NEAR(geo.y(), 39.9, 1e-6);
    // Besides the rounding, the flat plate dips below the curved surface: with corners about 1.4
    // km away the middle lies roughly 0.15 m under 100 m. The tolerance covers both.
    EXPECT_NEAR(geo.z(), 100.0, 0.5); // float corners
    // This place is 0.6 degrees east of the middle while the plate ends at 0.01, so no ground is
    // found and the call gives false.
    EXPECT_FALSE(sightline::findGroundPoint(ground.get(), srs, 117.0, 39.9, world));

    const earth::Viewpoint vp = sightline::locationViewpoint(geo, 200.0);
    EXPECT_DOUBLE_EQ(vp.getPitch(), -89.999);
    EXPECT_DOUBLE_EQ(vp.getHeading(), -0.001);
    // The distance is multiplied by 1000: 200 gives a range of 200000, and 0 stays 0 instead of
    // falling back to some default.
    EXPECT_DOUBLE_EQ(vp.getRange(), 200000.0);
    EXPECT_DOUBLE_EQ(sightline::locationViewpoint(geo, 0).getRange(), 0.0);
}

#include "core/ModelQuery.h"

#include <QDir>
#include <QFile>

TEST(ModelQuery, TextCarriesTenDigitsAndTheNameLast)
{
    struct Case {
        osg::Vec3d pos;
        // The name may hold commas, as in the first case, so it can be read back whole just
        // because it is the last field: all that follows the fourth comma belongs to it.
        std::string name;
    } cases[] = {{{116.3974289012, 39.90869305, 52.5}, "楼,A,1"}, {{-0.5, 1e-9, 0.0000123}, ""}, {{1e12, 2, 3}, "x"}};
    for (const Case& c : cases) {
        // This is 2^32 + 7, so an id cut to 32 bits would turn into 7.
        const long long id = 4294967303LL; // past 32 bits
        const std::string text = sightline::queryText(id, c.name, c.pos);
        bool ok = false;
        std::ostringstream code;
        // Seventeen digits carry a double to Python without loss, so both sides format the same
        // number. With ten significant digits 116.3974289012 becomes 116.3974289.
        code.precision(17);
        code << "print('QueryModelInfo:%d,%.10g,%.10g,%.10g,' % (" << id << ", " << c.pos.x() << ", " << c.pos.y()
             << ", " << c.pos.z() << "), end='')";
        EXPECT_EQ(text, sightlinetest::python(code.str(), &ok) + c.name);
        EXPECT_TRUE(ok);
        sightline::QueryFields fields;
        ASSERT_TRUE(sightline::readQueryText(text, fields));
        EXPECT_EQ(fields.id, "4294967303");
        EXPECT_EQ(fields.name, c.name);
    }
    sightline::QueryFields fields;
    EXPECT_FALSE(sightline::readQueryText("QueryModel:1,2", fields));
    // A text that ends early is still accepted, and the fields it does not reach are left empty.
    ASSERT_TRUE(sightline::readQueryText("QueryModelInfo:12,3", fields));
    EXPECT_EQ(fields.x, "3");
    EXPECT_EQ(fields.y, "");
}

TEST(ModelQuery, ReadsTheModelsRowReadOnly)
{
    const QString dir = sightlinetest::tmpDir() + "/attr";
    QDir().mkpath(dir);
    const QString db = dir + "/modelAttr.db";
    // A database from an earlier run would make the create statement fail.
    QFile::remove(db);
    bool ok = false;
    sightlinetest::run("sqlite3", {db, "create table objAttribute(id integer, kind text, floors integer);"
                                       "insert into objAttribute values(4294967303, '住宅', 12);"
                                       "insert into objAttribute values(7, '学校', NULL);"
                                       "insert into objAttribute values(7, 'second', 1);"
                                       "insert into objAttribute values(8, 'eight', 8);"},
                       &ok);
    ASSERT_TRUE(ok);
    std::vector<std::pair<std::string, std::string>> pairs;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    ASSERT_TRUE(sightline::queryModelAttributes(db.toStdString(), 4294967303LL, pairs));
    EXPECT_EQ(pairs, (Pairs{{"id", "4294967303"}, {"kind", "住宅"}, {"floors", "12"}}));
    // Of the two rows with id 7 the first is taken, and its NULL becomes an empty text. The pairs
    // of the call before are replaced, not added to.
    ASSERT_TRUE(sightline::queryModelAttributes(db.toStdString(), 7, pairs));
    EXPECT_EQ(pairs, (Pairs{{"id", "7"}, {"kind", "学校"}, {"floors", ""}}));
    // Cut to 32 bits, this id would be 8 and find the row 'eight'. An id without a row is no
    // failure: the call succeeds with an empty list.
    ASSERT_TRUE(sightline::queryModelAttributes(db.toStdString(), 8 + 4294967296LL, pairs)); // not id 8 cut off
    EXPECT_TRUE(pairs.empty());

    // A missing file is refused and not created; a file without the table
    // is refused and left as it was.
    const QString missing = dir + "/gone.db";
    QFile::remove(missing);
    std::string why;
    // SQLite's usual open mode creates a file that is not there, so the check for its absence
    // afterwards shows that the query does not open it that way.
    EXPECT_FALSE(sightline::queryModelAttributes(missing.toStdString(), 7, pairs, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(QFile::exists(missing));
    const QString empty = dir + "/empty.db";
    sightlinetest::run("sqlite3", {empty, "create table other(a);"}, &ok);
    // The lambda's QFile is closed as it returns, so the file is not held open during the query
    // that follows.
    const QByteArray before = [&] { QFile f(empty); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_FALSE(sightline::queryModelAttributes(empty.toStdString(), 7, pairs));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

#include "paging/TextureQueue.h"

#include <osgDB/Registry>

#include <chrono>
#include <thread>

namespace {

// Polls a condition for up to `ms` milliseconds.
template <class F> bool within(int ms, F done)
{
    // A steady clock keeps the limit right when the system time is changed. The condition is tried
    // before the time is looked at, so it is tested at least once even with a limit of 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(TextureLoading, LoadsThePngOfAMissingImageAndSleepsWhenIdle)
{
    const std::string dir = sightlinetest::tmpDir().toStdString();
    bool ok = false;
    // Writes a 2 by 2 red PNG chunk by chunk with Python's standard modules: each row is a filter
    // byte 0 and two RGB pixels, and each chunk ends with its CRC.
    sightlinetest::python("import zlib,struct\n"
                          "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                          "raw=(b'\\x00'+b'\\xff\\x00\\x00'*2)*2\n"
                          "open('" + dir + "/tile.png','wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',2,2,8,2,0,0,0))+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))\n",
                          &ok);
    ASSERT_TRUE(ok);
    osg::ref_ptr<sightline::TextureQueue> queue = new sightline::TextureQueue;
    osg::ref_ptr<sightline::TextureThread> thread = new sightline::TextureThread(queue.get());
    thread->start();
    // Waiting for the first sleep fixes the starting count at 1. Requests added earlier could be
    // handled before the thread ever slept, and a count of 2 would then no longer mark their end.
    ASSERT_TRUE(within(5000, [&] { return queue->sleeps() == 1; })) << "asleep before any request";

    osg::ref_ptr<osg::Texture2D> kept = new osg::Texture2D;
    osg::ref_ptr<osg::Texture2D> gone = new osg::Texture2D;
    osg::observer_ptr<osg::Texture2D> goneWatch(gone.get());
    // The last reference goes here, so the first request below watches a texture that no longer
    // exists by the time the loader gets to it.
    gone = nullptr;
    // One request has lost its texture, one names a file that does not exist in either format, and
    // one names a jpg for which just the png exists. The last alone gives an image, hence the
    // single texture applied.
    queue->addRequests({{goneWatch, dir + "/tile.jpg"}, {kept, dir + "/nothing.jpg"}, {kept, dir + "/tile.jpg"}});
    ASSERT_TRUE(within(5000, [&] { return queue->sleeps() == 2; })) << "asleep again once the queue is empty";
    EXPECT_EQ(queue->applyLoadedTextures(), 1);
    ASSERT_NE(kept->getImage(), nullptr);
    EXPECT_EQ(kept->getImage()->s(), 2);
    EXPECT_EQ(queue->sleeps(), 2) << "no polling while idle";
    // The thread is asleep at this point, so cancelling has to wake it and wait for its end for
    // the next check to hold.
    thread->cancel();
    EXPECT_FALSE(thread->isRunning());
}

TEST(TextureLoading, ReadsImagesFromAnArchiveOpenedOnce)
{
    const std::string dir = sightlinetest::tmpDir().toStdString();
    const std::string path = dir + "/textures.osga";
    {
        osg::ref_ptr<osgDB::Archive> archive = osgDB::openArchive(path, osgDB::ReaderWriter::CREATE, 4096);
        ASSERT_TRUE(archive.valid());
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(5, 3, 1, GL_RGB, GL_UNSIGNED_BYTE);
        // PNG stores pixels without loss, so the same 200 can be expected after the image has gone
        // through the archive.
        std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 200);
        ASSERT_TRUE(archive->writeImage(*image, "wall.png").success());
        archive->close();
        osgDB::Registry::instance()->removeFromArchiveCache(path); // the registry keeps archives it opened
    }
    osg::ref_ptr<sightline::TextureQueue> queue = new sightline::TextureQueue;
    osg::ref_ptr<sightline::TextureThread> thread = new sightline::TextureThread(queue.get());
    // The thread is not started: its reading functions are called straight from the test, so
    // nothing here has to be waited for.
    osg::ref_ptr<osg::Image> read = thread->readImageFromArchive(path, "wall.png");
    ASSERT_TRUE(read.valid());
    EXPECT_EQ(read->s(), 5);
    EXPECT_EQ(read->t(), 3);
    EXPECT_EQ(read->data()[0], 200);
    EXPECT_FALSE(thread->readImageFromArchive(path, "none.png").valid());
    EXPECT_EQ(thread->getArchive(path), thread->getArchive(path)) << "opened once";

    // A missing archive is null, and stays null once it was asked for.
    const std::string later = dir + "/later.osga";
    QFile::remove(QString::fromStdString(later));
    EXPECT_EQ(thread->getArchive(later), nullptr);
    // The copy is a usable archive, so the failing read after it can come just from the null
    // remembered by the earlier request.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), QString::fromStdString(later)));
    EXPECT_FALSE(thread->readImageFromArchive(later, "wall.png").valid());
}

#include "paging/LODCullCallback.h"

TEST(TextureLoading, VisitorShrinksTheDrawablesTextures)
{
    auto texturedGeometry = [](int size) {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(size, size, 1, GL_RGB, GL_UNSIGNED_BYTE);
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        // The texture goes on unit 1, where the visitor's effect is looked for below.
        geometry->getOrCreateStateSet()->setTextureAttributeAndModes(1, texture.get());
        return geometry;
    };
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    const auto a = texturedGeometry(64), b = texturedGeometry(16);
    geode->addDrawable(a.get());
    geode->addDrawable(b.get());
    // This geometry is not put into the geode. It just lends its state set, to show that the
    // visitor changes the textures of drawables and not that of the node.
    const auto own = texturedGeometry(32); // the geode's own state set is not visited
    geode->setStateSet(own->getStateSet());
    sightline::LODCullCallback::textureVisitor visitor;
    geode->accept(visitor);
    for (const osg::Geometry* g : {a.get(), b.get()}) {
        const osg::Image* image =
            static_cast<const osg::Texture2D*>(g->getStateSet()->getTextureAttribute(1, osg::StateAttribute::TEXTURE))
                ->getImage();
        // Both images end at 4 by 4, one from 64 and one from 16, so the target is a fixed size
        // and not a fraction of the old one.
        EXPECT_EQ(image->s(), 4);
        EXPECT_EQ(image->t(), 4);
    }
    EXPECT_EQ(static_cast<osg::Texture2D*>(geode->getStateSet()->getTextureAttribute(1, osg::StateAttribute::TEXTURE))
                  ->getImage()
                  ->s(),
              32);
}

#include "paging/CXDatabasePager.h"

#include <osg/FrameStamp>

TEST(TextureLoading, PagerAppliesLoadedTexturesAndStopsItsThread)
{
    // The ending must match in full and follow a dot: the bare word without a dot is refused, and
    // so is the same ending with one more letter.
    for (const auto& c : std::vector<std::pair<std::string, bool>>{
             {"a/b.model_pseudo_qmv", true}, {"b.osgb", false}, {"model_pseudo_qmv", false}, {"x.model_pseudo_qmvx", false}})
        EXPECT_EQ(sightline::CXDatabasePager::isPseudoModel(c.first), c.second) << c.first;

    const std::string dir = sightlinetest::tmpDir().toStdString();
    bool ok = false;
    sightlinetest::python("import zlib,struct\n"
                          "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                          "raw=(b'\\x00'+b'\\x00\\xff\\x00'*3)*3\n"
                          "open('" + dir + "/pager.png','wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',3,3,8,2,0,0,0))+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))\n",
                          &ok);
    ASSERT_TRUE(ok);
    osg::ref_ptr<sightline::CXDatabasePager> pager = new sightline::CXDatabasePager("test");
    // The pager starts its loader itself, as no start call is made here. The first sleep again
    // gives the count from which the request is measured.
    ASSERT_TRUE(within(5000, [&] { return pager->textureQueue()->sleeps() == 1; }));
    EXPECT_TRUE(pager->textureThreadRunning());
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    pager->textureQueue()->addRequests({{texture, dir + "/pager.png"}});
    ASSERT_TRUE(within(5000, [&] { return pager->textureQueue()->sleeps() == 2; }));
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    // The loader has finished reading, but the image is attached to the texture in this update
    // call, on the thread that runs it.
    pager->updateSceneGraph(*stamp);
    ASSERT_NE(texture->getImage(), nullptr);
    EXPECT_EQ(texture->getImage()->s(), 3);
    // This reference keeps the queue alive after the pager is gone, so that a late request can
    // still be made.
    osg::ref_ptr<sightline::TextureQueue> queue = pager->textureQueue();
    pager = nullptr; // stops the loader
    queue->addRequests({{texture, dir + "/pager.png"}});
    // With the loader stopped nobody takes up the late request, so the count stays at 2. A thread
    // still running would wake for it and go to sleep once more.
    EXPECT_EQ(queue->sleeps(), 2);
}
