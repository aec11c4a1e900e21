// The hub on a pbuffer under Xvfb with the demo map: osgInit makes the
// viewer, the current command handler gets the view's events, the engine's
// hub link reaches the handlers, and pick gives the ground point or the
// no-hit value.
#include <scenehub/CommandHandler.h>

#include <engine/SceneHubLink.h>
#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/Viewpoint.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/DatabasePager>
#include <osgViewer/View>

#include <earth/SpatialReference.h>

#include <gtest/gtest.h>

#include "testsupport.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string demoData()
{
    return suitetest::demoData().toStdString();
}

class Picks : public CXCommandHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override
    {
        if (ea.getEventType() != osgGA::GUIEventAdapter::PUSH)
            return false;
        points.push_back(Scenehub::pick(dynamic_cast<osgViewer::View*>(&aa), ea));
        return false;
    }
    void OnMessage(std::string text) override { texts.push_back(text); }
    std::vector<osg::Vec3d> points;
    std::vector<std::string> texts;
};

class Counted : public CXControl
{
public:
    void setUp() override
    {
        ++setUps;
        hadView = g_pCXviewer && g_pCXviewer->getViewer();
    }
    int setUps = 0;
    bool hadView = false;
};

} // namespace

TEST(SceneHubView, CurrentHandlerPicksTheGroundOrNothing)
{
    const std::string data = demoData();
    ASSERT_FALSE(data.empty());
    // A control registered before the view exists is set up with it, one
    // registered later at once; each once.
    static Counted early, late; // kept by the hub for good
    g_playerManager.RegisterCtrl(&early);
    EXPECT_EQ(early.setUps, 0);
    osgInit(nullptr, data.c_str());
    EXPECT_EQ(early.setUps, 1);
    EXPECT_TRUE(early.hadView);
    g_playerManager.RegisterCtrl(&late);
    g_playerManager.RegisterCtrl(&late);
    EXPECT_EQ(late.setUps, 1);
    EXPECT_EQ(early.setUps, 1);
    EXPECT_EQ(g_playerManager.m_controls, (std::vector<CXControl*>{&early, &late}));
    osgInit(nullptr, "/nowhere"); // ignored
    ASSERT_NE(g_pCXviewer, nullptr);
    EXPECT_EQ(g_pCXviewer->m_dataFolder, data);
    ASSERT_TRUE(g_pCXviewer->m_mapNode.valid());
    ASSERT_NE(g_pCXviewer->getViewer(), nullptr);
    g_pCXviewer->m_earthManipulator->setViewpoint(earth::Viewpoint("", 110.0, 30.0, 0.0, 0.0, -90.0, 2.5e7), 0.0);

    osg::ref_ptr<Picks> picks = new Picks();
    DynamicClass("picks", picks.get());
    osg::ref_ptr<Picks> idle = new Picks();
    DynamicClass("idle", idle.get());
    e3d::SceneHubLink::Cmd("picks");
    e3d::SceneHubLink::Push("hello");
    for (int i = 0; i < 5; ++i)
        osgFrame();
    EXPECT_EQ(picks->texts, std::vector<std::string>{"hello"});
    EXPECT_EQ(idle->texts, std::vector<std::string>{"hello"});

    const osg::Viewport* vp = g_pCXviewer->getViewer()->getCamera()->getViewport();
    osgGA::EventQueue* q = g_pCXviewer->getViewer()->getEventQueue();
    q->getCurrentEventState()->setInputRange(0, 0, float(vp->width()), float(vp->height()));
    q->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    // The terrain's tiles come from a loader thread; the first, coarse ones
    // lie tens of kilometres under the ellipsoid, so the pick is asked again
    // until the refined ground is hit (a loaded machine takes a while).
    for (int i = 0; i < 1200; ++i) {
        picks->points.clear();
        q->mouseButtonPress(float(vp->width() / 2), float(vp->height() / 2), 1);
        osgFrame();
        if (!picks->points.empty() && !Scenehub::isMiss(picks->points[0]) &&
            std::abs(picks->points[0].length() - 6.37e6) < 3e4)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    q->mouseButtonPress(2.0f, 2.0f, 1); // the corner shows space
    osgFrame();
    ASSERT_EQ(picks->points.size(), 2u);
    EXPECT_TRUE(idle->points.empty());
    EXPECT_NEAR(picks->points[0].length(), 6.37e6, 3e4);
    EXPECT_TRUE(Scenehub::isMiss(picks->points[1]));
    EXPECT_EQ(picks->points[1], osg::Vec3d(-9999999, -9999999, -9999999));

    // osgCmd with an unknown name changes nothing: the handler stays current
    osgCmd("nobody");
    osgFrame();
    q->mouseButtonPress(float(vp->width() / 2), float(vp->height() / 2), 1);
    osgFrame();
    EXPECT_EQ(picks->points.size(), 3u);
    EXPECT_TRUE(idle->points.empty());
}

// Models under the building group, seen from above: buildPick gives the
// nearest model point, pick the ground behind; the overlay bit keeps a
// tool's own drawing out of the rays; the polytope picker counts a line
// within its ±5 pixels.
TEST(SceneHubView, BuildingsOverlaysAndThePolytopePicker)
{
    ASSERT_NE(g_pCXviewer, nullptr); // the first test started the hub
    earth::MapNode* mapNode = g_pCXviewer->getMapNode();
    osgViewer::View* view = g_pCXviewer->getViewer();
    g_pCXviewer->m_earthManipulator->setViewpoint(earth::Viewpoint("", 110.0, 30.0, 0.0, 0.0, -90.0, 1e5), 0.0);
    osgFrame();

    auto world = [&](double lon, double lat, double h) {
        osg::Vec3d w;
        mapNode->getMapSRS()->transformToWorld(osg::Vec3d(lon, lat, h), w);
        return w;
    };
    // A ball of 1 km radius whose top is 8 km above the ellipsoid.
    auto ball = [&](double lon, double lat, double top) {
        osg::ref_ptr<osg::MatrixTransform> xf =
            new osg::MatrixTransform(osg::Matrixd::translate(world(lon, lat, top - 1000.0)));
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        geode->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(), 1000.0f)));
        xf->addChild(geode.get());
        return xf;
    };
    const osg::Viewport* vp = view->getCamera()->getViewport();
    osgGA::EventQueue* q = view->getEventQueue();
    q->getCurrentEventState()->setInputRange(0, 0, float(vp->width()), float(vp->height()));
    q->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    auto at = [&](float x, float y) {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter(*q->getCurrentEventState());
        ea->setX(x);
        ea->setY(y);
        return ea;
    };
    const float cx = float(vp->width() / 2), cy = float(vp->height() / 2);

    EXPECT_TRUE(Scenehub::isMiss(Scenehub::buildPick(view, *at(cx, cy)))); // no building yet
    osg::ref_ptr<osg::MatrixTransform> building = ball(110.0, 30.0, 8000.0);
    g_pCXviewer->getBuilding()->addChild(building.get());
    osg::Vec3d lla;
    mapNode->getMapSRS()->transformFromWorld(Scenehub::buildPick(view, *at(cx, cy)), lla);
    EXPECT_NEAR(lla.z(), 8000.0, 50.0) << "the top of the ball";
    EXPECT_NEAR(lla.x(), 110.0, 0.05);
    EXPECT_NEAR(lla.y(), 30.0, 0.05);

    // The same ball as a tool's overlay: drawn, but not met by the rays.
    Scenehub::markOverlay(building.get());
    EXPECT_EQ(building->getNodeMask(), Scenehub::kOverlayMask);
    EXPECT_NE(building->getNodeMask() & view->getCamera()->getCullMask(), 0u);
    EXPECT_TRUE(Scenehub::isMiss(Scenehub::buildPick(view, *at(cx, cy))));
    Scenehub::Picker::Hits hits;
    EXPECT_FALSE(Scenehub::Picker(view, g_pCXviewer->getBuilding(), Scenehub::kRayMask, 5.0f,
                                  Scenehub::Picker::LIMIT_ONE)
                     .pick(cx, cy, hits));
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(Scenehub::Picker(view, g_pCXviewer->getBuilding(), ~0u, 5.0f, Scenehub::Picker::LIMIT_ONE)
                    .pick(cx, cy, hits));
    ASSERT_EQ(hits.size(), 1u) << "limit one: the nearest hit only";
    EXPECT_EQ(hits.begin()->nodePath.front(), g_pCXviewer->getBuilding());
    const osg::Drawable* ballDrawable = building->getChild(0)->asGeode()->getDrawable(0);
    EXPECT_EQ(hits.begin()->drawable.get(), ballDrawable);
    EXPECT_EQ(hits.begin()->nodePath.back(), building->getChild(0)) << "the path runs down to the drawable's geode";
    g_pCXviewer->getBuilding()->removeChild(building.get());

    // A vertical line drawn a few pixels right of a point is picked within
    // ±5 pixels and missed from farther off.
    osg::ref_ptr<osg::Geometry> line = new osg::Geometry();
    osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array();
    const double metresPerPixel = 2.0 * 1e5 * std::tan(osg::DegreesToRadians(15.0)) / vp->height();
    const double east = 3.0 * metresPerPixel / (111320.0 * std::cos(osg::DegreesToRadians(30.0)));
    ends->push_back(osg::Vec3(world(110.0 + east, 29.9, 3000.0)));
    ends->push_back(osg::Vec3(world(110.0 + east, 30.1, 3000.0)));
    line->setVertexArray(ends.get());
    line->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
    osg::ref_ptr<osg::Geode> lineGeode = new osg::Geode();
    lineGeode->addDrawable(line.get());
    g_pCXviewer->getBuilding()->addChild(lineGeode.get());
    hits.clear();
    EXPECT_TRUE(Scenehub::Picker(view, g_pCXviewer->getBuilding(), ~0u, 5.0f, Scenehub::Picker::LIMIT_ONE)
                    .pick(cx, cy, hits));
    hits.clear();
    EXPECT_FALSE(Scenehub::Picker(view, g_pCXviewer->getBuilding(), ~0u, 5.0f, Scenehub::Picker::LIMIT_ONE)
                     .pick(cx - 6.0f, cy, hits));
    g_pCXviewer->getBuilding()->removeChild(lineGeode.get());

    // The near view left tiles loading: the pager's threads must not read
    // on while the process ends.
    if (osgDB::DatabasePager* pager = view->getDatabasePager())
        pager->cancel();
}
