// The host in-process with the globe on the demo data (Xvfb, Mesa): the 3D
// window is the viewer's native window, Qt's input reaches both the view's
// event queue and the current tool, resizing resizes the view, frames run,
// and shut-down takes the viewer down.
#include "demodata.h"
#include "globehost.h"
#include "hostpointclouds.h"
#include "hostupcalls.h"

#include <engine/Gizmo.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>
#include <engine/MessageCenter.h>

#include <globe/CXViewer.h>

#include <earth/MapNode.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Viewport>
#include <osgDB/WriteFile>
#include <osgGA/EventQueue>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <QTest>

namespace {

class PressTool : public e3d::Gizmo
{
public:
    PressTool() : Gizmo("1 press") {}
    void OnMousePress(QMouseEvent*) override { ++presses; }
    void OnMouseWheel(QWheelEvent*) override { ++wheels; }
    int presses = 0, wheels = 0;
};

int pushes(osgGA::EventQueue* queue)
{
    osgGA::EventQueue::Events events;
    queue->copyEvents(events);
    int n = 0;
    for (auto& e : events)
        if (e->asGUIEventAdapter() && e->asGUIEventAdapter()->getEventType() == osgGA::GUIEventAdapter::PUSH)
            ++n;
    return n;
}

} // namespace

TEST(HostGlobe, RunsTheViewerOnItsWindowAndFeedsItQtsInput)
{
    const QString dir = suitetest::freshDir("globe");
    ASSERT_TRUE(hosttest::makeDemoData(dir + "/data"));
    HostConfig config;
    config.dataFolder = dir + "/data";
    config.pluginFolder = dir + "/no-plugins";
    config.baseFolder = dir;
    {
        GlobeHost host(config);
        host.resize(900, 700);
        host.show();
        host.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ASSERT_NE(g_pCXviewer, nullptr);
        // (the hub's "OnInit" after the plug-ins load is shown by
        // host_hub_e2e_test: the host's own hub takes the link here)
        // point clouds go into the viewer's LiDAR group, anomaly groups
        // under its map node
        EXPECT_EQ(HostUpcalls::instance().sceneParent(), static_cast<osg::Group*>(g_pCXviewer->getMapNode()));
        {
            osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
            osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
            v->push_back(osg::Vec3(0, 0, 0));
            v->push_back(osg::Vec3(1, 1, 1));
            g->setVertexArray(v);
            g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 2));
            osg::ref_ptr<osg::Geode> geode = new osg::Geode;
            geode->addDrawable(g);
            ASSERT_TRUE(osgDB::writeNodeFile(*geode, (dir + "/cloud.osgt").toStdString()));
        }
        const unsigned layers = g_pCXviewer->getLiDAR()->getNumChildren();
        host.addLiDARFile(dir + "/cloud.osgt");
        ASSERT_EQ(g_pCXviewer->getLiDAR()->getNumChildren(), layers + 1);
        EXPECT_EQ(g_pCXviewer->getLiDAR()->getChild(layers)->getName(), "cloud.osgt");
        EXPECT_EQ(host.viewer(), g_pCXviewer);
        e3d::IEngineContext* context = e3d::IEngineContext::Instance();
        EXPECT_EQ(context->GetViewObject(), g_pCXviewer);
        e3d::IOsgtWindow* window = context->GetOsgWindow();
        EXPECT_EQ(reinterpret_cast<HWND>(window->winId()), g_pCXviewer->getWnd());
        EXPECT_EQ(window->GetViewWidth(), window->width());
        EXPECT_EQ(window->GetViewHeight(), window->height());
        EXPECT_TRUE(host.consoleLines().contains("警告：插件目录不存在：" + config.pluginFolder))
            << host.consoleLines().join("\n").toStdString();

        // the view takes Qt's pixels from the start: its input range is the
        // window, though no resize came after the viewer was made
        const osgGA::GUIEventAdapter* state = g_pCXviewer->getViewer()->getEventQueue()->getCurrentEventState();
        EXPECT_EQ(state->getXmin(), 0.0f);
        EXPECT_EQ(state->getYmin(), 0.0f);
        EXPECT_EQ(state->getXmax(), float(window->width()));
        EXPECT_EQ(state->getYmax(), float(window->height()));

        PressTool* tool = new PressTool();
        e3d::MessageCenter::SetActiveTool(tool);
        osgGA::EventQueue* queue = g_pCXviewer->getViewer()->getEventQueue();
        const int before = pushes(queue);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
        EXPECT_EQ(pushes(queue), before + 1);
        EXPECT_EQ(tool->presses, 1);
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &wheel);
        EXPECT_EQ(tool->wheels, 0); // wheels reach the view only
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));

        host.resize(1000, 760);
        ASSERT_TRUE(suitetest::waitUntil([&] { return window->GetViewWidth() == window->width(); }, 60000));
        EXPECT_EQ(window->GetViewHeight(), window->height());

        const unsigned frames = g_pCXviewer->getCompositeViewer()->getFrameStamp()->getFrameNumber();
        // Software GL on a loaded machine can take seconds a frame.
        EXPECT_TRUE(suitetest::waitUntil(
            [&] { return g_pCXviewer->getCompositeViewer()->getFrameStamp()->getFrameNumber() > frames + 10; },
            120000));
        host.close();
        EXPECT_EQ(g_pCXviewer, nullptr);
        EXPECT_EQ(HostUpcalls::instance().sceneParent(), nullptr);
        EXPECT_EQ(e3d::IEngineContext::Instance(), nullptr);
    }
}
