// The analyses' scene pieces, headless: the buffer zone (against its area
// and OGR's), the terrain profile (against geod and the DEM's slope), the
// viewpoint text, the sight-scope disc against a half-ring wall, the
// height-control highlight of building boxes, and the cameras' up vectors.
#include "sightlinetest.h"

#include "core/BufferZone.h"
#include "core/HeightControlCandidates.h"
#include "core/Manipulators.h"
#include "core/ProfileSampler.h"
#include "core/RadialLineOfSightNode.h"
#include "core/SightLine.h"
#include "core/ViewpointText.h"

#include <globe/CModel.h>
#include <scenehub/CommandHandler.h>

#include <earth/EarthManipulator.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgGA/TrackballManipulator>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

using namespace sightline;
using sightlinetest::geoAtOffset;

namespace {

// Takes longitude and latitude in degrees and height in metres, and returns earth-centred metres.
// Scene nodes are built, and rays cast, in that second frame.
osg::Vec3d world(const osg::Vec3d& geo)
{
    osg::Vec3d w;
    sightlinetest::wgs84()->transformToWorld(geo, w);
    return w;
}

// East, north and up at a world point.
void enu(const osg::Vec3d& at, osg::Vec3d& east, osg::Vec3d& north, osg::Vec3d& up)
{
    // Up is taken as the direction from the earth's centre, not the ellipsoid's normal. Near 40° N
    // the two differ by about 0.19°, roughly half a metre over a 150 m wall radius, so expected
    // distances need some tolerance.
    up = at;
    up.normalize();
    // The earth's axis crossed with up points east. The product vanishes at the poles, so the
    // point must not lie on the axis. North needs no normalizing, being the product of two
    // perpendicular unit vectors.
    east = osg::Vec3d(0, 0, 1) ^ up;
    east.normalize();
    north = up ^ east;
}

// A vertical wall on an arc around a centre (local frame at the centre).
osg::ref_ptr<osg::Node> arcWall(const osg::Vec3d& centre, double radius, double fromDeg, double toDeg, double height)
{
    osg::Vec3d e, n, u;
    enu(centre, e, n, u);
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    // The wall is 360 flat panels whatever the arc, so a 180° arc has half-degree panels. At
    // radius 150 m a panel's middle is about 1.4 mm nearer the centre than its edges.
    const int steps = 360;
    for (int i = 0; i <= steps; ++i) {
        const double a = osg::DegreesToRadians(fromDeg + (toDeg - fromDeg) * i / steps);
        // The angle is a bearing: sine goes with east and cosine with north, so 0 to 180 covers
        // the eastern half. The foot is sunk 5 m below the centre so that a level or slightly
        // falling ray cannot slip under the wall.
        const osg::Vec3d foot = e * (radius * std::sin(a)) + n * (radius * std::cos(a)) - u * 5.0;
        v->push_back(foot);
        v->push_back(foot + u * (height + 5.0));
    }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v.get());
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_STRIP, 0, int(v->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g.get());
    // The vertices are floats, which resolve only about half a metre at earth-radius coordinates.
    // They therefore stay relative to the centre, and the double-precision matrix carries the
    // large translation.
    osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(osg::Matrixd::translate(centre));
    t->addChild(geode.get());
    return t;
}

// A building model: a box of a height standing on the ground at an offset
// east of the centre, in its own frame (z up).
osg::ref_ptr<OBJManage::CModel> building(double east, double height)
{
    osg::ref_ptr<OBJManage::CModel> model = new OBJManage::CModel(nullptr, earth::Symbology::Style());
    const osg::Vec3d at = world(geoAtOffset(east, 0, 0));
    osg::Vec3d e, n, u;
    enu(at, e, n, u);
    // OSG multiplies row vectors, so the rows are the model's x, y and z axes in the world (east,
    // north, up), and the last row is its position.
    model->setMatrix(osg::Matrixd(e.x(), e.y(), e.z(), 0, n.x(), n.y(), n.z(), 0, u.x(), u.y(), u.z(), 0, at.x(),
                                  at.y(), at.z(), 1));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    // The box is given by its centre, so half the height as z puts its bottom on the model's
    // ground plane.
    geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, height / 2), 20, 20, height)));
    model->addChild(geode.get());
    return model;
}

} // namespace

TEST(Buffer, LineAreaMatchesTheFormulaAndOgr)
{
    const std::vector<osg::Vec3d> line = {geoAtOffset(-500, 0), geoAtOffset(500, 0)};
    BufferResult zone;
    ASSERT_TRUE(bufferShape(BufferKind::Line, line, sightlinetest::wgs84(), 100.0, zone));
    const double area = polygonArea(zone.utm.get());
    // A 1000 m line buffered by 100 m is a 1000 x 200 rectangle plus two half discs: 200000 +
    // 31416 = 231416 square metres. The half percent allows for round ends made of straight pieces
    // and for the UTM scale.
    EXPECT_NEAR(area, 231416.0, 231416.0 * 0.005);
    bool ok = false;
    // An independent answer from OGR, computed in the same UTM zone 50 N. The always_xy option
    // makes the transformer take longitude first.
    const std::string ogr = sightlinetest::python(
        "from osgeo import ogr\nfrom pyproj import Transformer\n"
        "e0, n0 = Transformer.from_crs('EPSG:4326', 'EPSG:32650', always_xy=True).transform(116.40, 39.90)\n"
        "print(ogr.CreateGeometryFromWkt('LINESTRING(%f %f, %f %f)' % (e0-500, n0, e0+500, n0)).Buffer(100).GetArea())",
        &ok);
    ASSERT_TRUE(ok) << ogr;
    EXPECT_NEAR(area, std::stod(ogr), std::stod(ogr) * 0.005);
    // Back in degrees, around the line.
    const earth::Symbology::Bounds b = zone.geographic->getBounds();
    EXPECT_LT(b.xMin(), line[0].x());
    EXPECT_GT(b.xMax(), line[1].x());
}

TEST(Buffer, ThePointItselfAndPolygonsAndRefusals)
{
    // One result serves all the calls below, so a successful call has to replace the polygon of
    // the one before, or the square's area would come out wrong.
    BufferResult zone;
    // A point buffers to a disc round the point, not round a small triangle.
    ASSERT_TRUE(bufferShape(BufferKind::Point, {geoAtOffset(0, 0)}, sightlinetest::wgs84(), 100.0, zone));
    EXPECT_NEAR(polygonArea(zone.utm.get()), osg::PI * 100.0 * 100.0, osg::PI * 100.0 * 100.0 * 0.01);
    const osg::Vec3d centre = zone.utm->getBounds().center();
    osg::Vec3d expected;
    sightlinetest::wgs84()->transform(geoAtOffset(0, 0), sightlinetest::utm50(), expected);
    EXPECT_NEAR(centre.x(), expected.x(), 0.01);
    EXPECT_NEAR(centre.y(), expected.y(), 0.01);
    // A 200 m square: square + four 100 m strips + four quarter discs.
    ASSERT_TRUE(bufferShape(BufferKind::Polygon,
                            {geoAtOffset(-100, -100), geoAtOffset(100, -100), geoAtOffset(100, 100),
                             geoAtOffset(-100, 100)},
                            sightlinetest::wgs84(), 100.0, zone));
    // 40000 + 80000 + 31416, about 151416 square metres: the four quarter discs at the corners
    // make one full disc of radius 100.
    const double square = 40000 + 4 * 20000 + osg::PI * 10000;
    EXPECT_NEAR(polygonArea(zone.utm.get()), square, square * 0.005);
    // Too little input, no distance.
    EXPECT_FALSE(bufferShape(BufferKind::Line, {geoAtOffset(0, 0)}, sightlinetest::wgs84(), 100.0, zone));
    EXPECT_FALSE(bufferShape(BufferKind::Polygon, {geoAtOffset(0, 0), geoAtOffset(10, 0)}, sightlinetest::wgs84(),
                             100.0, zone));
    // One point is enough for this kind, as the first call shows, so it is the zero distance that
    // must be refused.
    EXPECT_FALSE(bufferShape(BufferKind::Point, {geoAtOffset(0, 0)}, sightlinetest::wgs84(), 0.0, zone));
}

TEST(Profile, OneKilometreWestToEast)
{
    osg::ref_ptr<earth::MapNode> map = sightlinetest::demMap("plane");
    const osg::Vec3d a = geoAtOffset(-500, 0), b = geoAtOffset(500, 0);
    QVector<double> d, e;
    computeProfile(map.get(), a.x(), a.y(), b.x(), b.y(), d, e);
    // A fatal check, because the code below reads the last sample and fits a line, which needs a
    // good number of points.
    ASSERT_GT(d.size(), 10);
    bool ok = false;
    // geod reads latitude before longitude, hence y before x. With -I it solves the inverse
    // problem and prints two azimuths and then the distance; only the distance is used. The %.4f
    // is geod's own format and is not touched by the numbered arguments.
    const std::string geod = sightlinetest::run(
        "/bin/sh", {"-c", QString("echo '%1 %2 %3 %4' | geod +ellps=WGS84 -I -f %.4f")
                              .arg(a.y(), 0, 'f', 9)
                              .arg(a.x(), 0, 'f', 9)
                              .arg(b.y(), 0, 'f', 9)
                              .arg(b.x(), 0, 'f', 9)},
        &ok);
    ASSERT_TRUE(ok) << geod;
    double az1, az2, length;
    ASSERT_EQ(std::sscanf(geod.c_str(), "%lf %lf %lf", &az1, &az2, &length), 3) << geod;
    EXPECT_NEAR(d.last(), length, length * 0.005);
    // Least squares: slope 0.05 a metre, a straight line.
    double n = d.size(), sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < d.size(); ++i) {
        sx += d[i];
        sy += e[i];
        sxx += d[i] * d[i];
        sxy += d[i] * e[i];
        syy += e[i] * e[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The correlation coefficient. A profile with one constant height would make the denominator
    // zero, and the comparison below would then fail rather than pass unnoticed.
    const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
    // Over the kilometre the ground should climb 50 m; the tolerance allows half a metre of that.
    EXPECT_NEAR(slope, 0.05, 0.0005);
    EXPECT_GT(r * r, 0.9999);
}

TEST(Profile, ChartRangeHoldsTheCurve)
{
    struct Case
    {
        QVector<double> e;
        double lower, upper;
    };
    // The expected limits move away from the curve whatever the sign: a positive minimum is halved
    // (100 to 50) and a negative one doubled (-40 to -80), while a positive maximum is doubled
    // (200 to 400) and a negative one halved (-20 to -10). A curve flat at zero gets -1 to 1, so
    // the range is not empty.
    for (const Case& c : std::vector<Case>{{{100, 150, 200}, 50, 400},
                                           {{-40, 10, 20}, -80, 40},
                                           {{-40, -30, -20}, -80, -10},
                                           {{0, 0}, -1, 1}}) {
        double lower = 0, upper = 0;
        profileRange(c.e, lower, upper);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        for (double v : c.e)
            EXPECT_TRUE(lower <= v && v <= upper);
    }
}

TEST(Viewpoint, TextsAndTheEyePosition)
{
    struct Case
    {
        std::string text;
        bool accepted;
    };
    // Acceptance depends on the exact prefix and on exactly six comma-separated values. Whether
    // the values are numbers is not checked: the row of letters is accepted.
    for (const Case& c : std::vector<Case>{{"设置三维视点:116.39,39.9,0,1500,-1.5708,0", true},
                                           {"设置三维视点:116.39,39.9,0,1500,-1.5708", false},
                                           {"设置三维视点:116.39,39.9,0,1500,-1.5708,0,7", false},
                                           {"设置三维视角:116.39,39.9,0,1500,-1.5708,0", false},
                                           {"设置三维视", false},
                                           {"", false},
                                           {"设置三维视点:a,b,c,d,e,f", true}}) {
        ViewpointValues v;
        EXPECT_EQ(parseViewpointText(c.text, v), c.accepted) << c.text;
    }
    ViewpointValues v;
    ASSERT_TRUE(parseViewpointText("设置三维视点:116.39,39.9,0,1500,-1.5708,0", v));
    // The pitch arrives in radians and is kept in degrees: -1.5708 becomes about -90.0002,
    // straight down.
    EXPECT_NEAR(v.pitchDegrees, -90.0, 0.001);
    // A view with another kind of manipulator gets an earth manipulator.
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    view->setCameraManipulator(new osgGA::TrackballManipulator);
    ASSERT_TRUE(applyViewpoint(view.get(), v));
    auto* earthManip = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator());
    ASSERT_NE(earthManip, nullptr);
    osg::Vec3d eye;
    sightlinetest::wgs84()->transformFromWorld(earthManip->getMatrix().getTrans(), eye);
    EXPECT_NEAR(eye.x(), 116.39, 1e-5);
    EXPECT_NEAR(eye.y(), 39.9, 1e-5);
    // Looking straight down, the eye stands above the target by the fourth value, the range:
    // height 0 + 1500. The second message below gives 10 + 500 = 510 in the same way.
    EXPECT_NEAR(eye.z(), 1500.0, 0.5);
    // The next message reuses it.
    ASSERT_TRUE(parseViewpointText("设置三维视点:116.4,39.91,10,500,-1.5708,0", v));
    applyViewpoint(view.get(), v);
    EXPECT_EQ(view->getCameraManipulator(), earthManip);
    sightlinetest::wgs84()->transformFromWorld(earthManip->getMatrix().getTrans(), eye);
    EXPECT_NEAR(eye.z(), 510.0, 0.5);
}

TEST(SightScope, HalfRingWallBlocksHalfTheSpokes)
{
    const osg::Vec3d ground = world(geoAtOffset(0, 0, 100));
    const osg::Vec3d eye = world(geoAtOffset(0, 0, 102.5));
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(arcWall(ground, 150, 0, 180, 20).get());
    // The tool's own overlays (a full ring nearer) are no obstruction.
    osg::ref_ptr<osg::Node> overlay = arcWall(ground, 60, 0, 360, 20);
    Scenehub::markOverlay(overlay.get());
    root->addChild(overlay.get());
    osg::ref_ptr<RadialLineOfSightNode> node = new RadialLineOfSightNode(root.get());
    node->setSpokeCount(500);
    node->setCenter(eye);
    ASSERT_TRUE(node->build());
    root->addChild(node.get());
    // Nine vertices for each spoke, 4500 in all. Changing the disc's layout means changing this
    // number.
    EXPECT_EQ(node->getDisc()->getVertexArray()->getNumElements(), 9u * 500u);
    EXPECT_EQ(node->blockedSpokes(), 0);
    // 100 m lies between the overlay ring at 60 and the real wall at 150, so any blocked spoke
    // here would be due to the overlay.
    node->setRadius(100, 0.1);
    EXPECT_EQ(node->blockedSpokes(), 0) << "the overlay ring stopped rays";
    node->setRadius(300, 0.1);
    // 500 spokes stand 0.72° apart, so the 180° wall covers 250 of them. The margin of 4 is for
    // spokes that fall at the wall's two ends.
    EXPECT_NEAR(node->blockedSpokes(), 250, 4);
    // Shrinking inside the wall frees them; a change within the tolerance does nothing.
    node->setRadius(149.0, 0.1);
    EXPECT_EQ(node->blockedSpokes(), 0);
    // The step of 0.05 is below the tolerance of 0.1, so the old radius must stay exactly as it
    // was.
    node->setRadius(149.05, 0.1);
    EXPECT_EQ(node->getRadius(), 149.0);
    // A radius below 1 is raised to 1.
    node->setRadius(0.2, 0.1);
    EXPECT_EQ(node->getRadius(), 1.0);
}

// A radius shrunk to exactly a spoke's obstruction frees that spoke (nothing
// lies beyond the obstruction within the radius); the nearer ones stay.
TEST(SightScope, ShrinkingToAnObstructionFreesItsSpoke)
{
    const osg::Vec3d ground = world(geoAtOffset(0, 0, 100));
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(arcWall(ground, 150, 0, 180, 20).get());
    osg::ref_ptr<RadialLineOfSightNode> node = new RadialLineOfSightNode(root.get());
    node->setSpokeCount(500);
    node->setCenter(world(geoAtOffset(0, 0, 102.5)));
    ASSERT_TRUE(node->build());
    node->setRadius(300, 0.1);
    std::vector<double> hits;
    for (int k = 0; k < node->getSpokeCount(); ++k)
        if (node->obstructionDistance(k) > 0)
            hits.push_back(node->obstructionDistance(k));
    // A positive distance marks a blocked spoke, so the distances collected here and the node's
    // own count must agree.
    ASSERT_EQ(int(hits.size()), node->blockedSpokes());
    std::sort(hits.begin(), hits.end());
    ASSERT_GT(hits.size(), 100u);
    // The wall's arc is a polygon: its spokes meet it at different distances.
    const double edge = hits[hits.size() / 2];
    // Without a strictly nearer spoke the expected count would be zero, and the test could not
    // tell freeing one spoke from freeing them all.
    ASSERT_LT(hits.front(), edge);
    // lower_bound counts only distances strictly below the new radius, so spokes that tie with it
    // count as freed: for 1, 2, 2, 3 and a radius of 2 the result is 1.
    const int nearer = int(std::lower_bound(hits.begin(), hits.end(), edge) - hits.begin());
    node->setRadius(edge, 0);
    EXPECT_EQ(node->getRadius(), edge);
    EXPECT_EQ(node->blockedSpokes(), nearer) << "spokes obstructed exactly at the new radius stay blocked";
}

TEST(HeightControl, OnlyTheTallBoxInTheAreaTurnsYellowAndGetsItsLookBack)
{
    osg::ref_ptr<osg::Group> buildings = new osg::Group;
    osg::ref_ptr<OBJManage::CModel> low = building(50, 10), mid = building(150, 20), far = building(300, 30);
    for (auto* m : {low.get(), mid.get(), far.get()})
        buildings->addChild(m);
    mid->setName("楼B");
    osg::ref_ptr<osg::Material> own = new osg::Material;
    // A blue material of its own gives the later check something to find again once the yellow is
    // taken off.
    own->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0, 0, 1, 1));
    mid->getOrCreateStateSet()->setAttribute(own.get());
    // A small shed (bounding radius 8 m or less) never counts.
    osg::ref_ptr<OBJManage::CModel> shed = new OBJManage::CModel(nullptr, earth::Symbology::Style());
    buildings->addChild(shed.get());

    const osg::Vec3d centre = world(geoAtOffset(0, 0, 0));
    osg::Vec3d up = centre;
    up.normalize();
    HeightControlCandidates candidates;
    candidates.gather(buildings.get(), centre + up * 15.0, 1000.0);
    EXPECT_EQ(candidates.size(), 3u);
    EXPECT_NEAR(HeightControlCandidates::modelHeight(mid.get()), 20.0, 1e-3);
    // Within 200 m and above 15 m: the low box is near enough but only 10 tall, the middle one at
    // 150 m is 20 tall, and the far one is tall enough but 300 m away.
    candidates.highlight(200.0, 15.0);
    EXPECT_FALSE(candidates.isHighlighted(low.get()));
    EXPECT_TRUE(candidates.isHighlighted(mid.get()));
    EXPECT_FALSE(candidates.isHighlighted(far.get()));
    auto* lit = dynamic_cast<osg::Material*>(mid->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->getDiffuse(osg::Material::FRONT), osg::Vec4(1, 1, 0, 1));
    EXPECT_EQ(mid->getName(), "楼B");
    // A lower limit lights the low box too; clearing gives every model its own look.
    candidates.highlight(200.0, 5.0);
    EXPECT_TRUE(candidates.isHighlighted(low.get()));
    candidates.clearHighlights();
    // Compares pointers: the model must get back the very material it had, not an equal copy.
    EXPECT_EQ(mid->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL), own.get());
    // This box never had a material, so none may remain. Its state set must still exist after the
    // clearing, since it is used here without a null check.
    EXPECT_EQ(low->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL), nullptr);
    EXPECT_EQ(mid->getName(), "楼B");
}

TEST(Cameras, UpIsTheLocalVertical)
{
    const osg::Vec3d a = world(geoAtOffset(0, 0, 100)), b = world(geoAtOffset(300, 200, 150));
    osg::ref_ptr<ViewFromManip> view = new ViewFromManip(a, b);
    osg::Vec3d vertical = a;
    vertical.normalize();
    osg::Vec3d d = b - a;
    d.normalize();
    EXPECT_NEAR(view->up() * d, 0.0, 1e-9);
    // The line climbs 50 m over about 360 m, close to 8°, and up leans back by the same angle. The
    // cosine is about 0.9905, so the limit is tight: a steeper line would need a lower one.
    EXPECT_GT(view->up() * vertical, 0.99);
    EXPECT_NEAR(view->getMatrix().getTrans().x(), a.x(), 1e-3);
    // Straight down: still a usable up.
    osg::ref_ptr<ViewFromManip> down = new ViewFromManip(b, b * 0.99);
    // Scaling the point by 0.99 aims the view at the earth's centre, exactly against the local
    // vertical. A cross product of the two gives no direction there, so a unit length shows that
    // another was found.
    EXPECT_NEAR(down->up().length(), 1.0, 1e-9);

    // The fixed-point camera starts a tenth of the way to the target.
    osg::ref_ptr<driveManip> drive = new driveManip(nullptr, a, b, vertical);
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    drive->setNode(scene.get());
    EXPECT_NEAR((drive->eye() - (a + (b - a) / 10.0)).length(), 0.0, 1e-6);
    // With automatic home positions on, osgGA may work out the home from the node's bounds, and
    // this scene is an empty group. The start point set above would be lost.
    EXPECT_FALSE(drive->getAutoComputeHomePosition());
}

TEST(Visibility, FirstObstructionSkipsOverlays)
{
    const osg::Vec3d ground = world(geoAtOffset(0, 0, 100));
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Node> overlay = arcWall(ground, 50, 0, 360, 20);
    Scenehub::markOverlay(overlay.get());
    root->addChild(overlay.get());
    const osg::Vec3d end = world(geoAtOffset(100, 0, 101));
    // With nothing real in the way the end point itself comes back, unchanged, which is why the
    // comparison is exact.
    EXPECT_EQ(firstObstruction(root.get(), ground, end), end);
    root->addChild(arcWall(ground, 80, 45, 135, 20).get());
    const osg::Vec3d hit = firstObstruction(root.get(), ground, end);
    // The end lies due east, bearing 90, in the middle of the 45 to 135 arc. The ray is only about
    // 0.8 m up when it reaches the 20 m wall, so it meets it near 80 m.
    EXPECT_NEAR((hit - ground).length(), 80.0, 1.0);
}
