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

#include <osgViewer/View>

#include <gtest/gtest.h>

#include "testsupport.h"

#include <cstdlib>
#include <chrono>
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
    void OnMessage(const std::string& text) override { texts.push_back(text); }
    std::vector<osg::Vec3d> points;
    std::vector<std::string> texts;
};

} // namespace

TEST(SceneHubView, CurrentHandlerPicksTheGroundOrNothing)
{
    const std::string data = demoData();
    ASSERT_FALSE(data.empty());
    osgInit(nullptr, data.c_str());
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
    // the terrain's first tiles come from a loader thread
    for (int i = 0; i < 400; ++i) {
        picks->points.clear();
        q->mouseButtonPress(float(vp->width() / 2), float(vp->height() / 2), 1);
        osgFrame();
        if (!picks->points.empty() && !Scenehub::isMiss(picks->points[0]))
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

    // osgCmd with an unknown name leaves no handler current
    osgCmd("nobody");
    osgFrame();
    q->mouseButtonPress(float(vp->width() / 2), float(vp->height() / 2), 1);
    osgFrame();
    EXPECT_EQ(picks->points.size(), 2u);
}
