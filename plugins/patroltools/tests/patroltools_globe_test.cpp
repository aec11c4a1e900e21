// The anomaly tool on a real globe (the demo data in an offscreen view
// looking straight down, north up) with five indexed anomaly overlays: a
// Shift-drag selects exactly those whose centres lie in the longitude and
// latitude rectangle of its two corners, also one whose picture reaches
// into it is left out, and moving the corner back drops what falls out.
#include "CeditDiff.h"
#include "ToolKit.h"

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/ImageOverlay.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/Viewpoint.h>

#include <osgDB/DatabasePager>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace {

const int kSize = 400;

// Keeps the view's last event, so that the ground under it is picked as the
// tool picks it.
class LastEvent : public osgGA::GUIEventHandler
{
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) override
    {
        m_event = new osgGA::GUIEventAdapter(ea);
        return false;
    }
    osg::ref_ptr<osgGA::GUIEventAdapter> m_event;
};

void settle(CXViewer* viewer)
{
    osgViewer::View* view = viewer->getViewer();
    for (int i = 0, quiet = 0; i < 3000 && quiet < 10; ++i) {
        viewer->getCompositeViewer()->frame();
        osgDB::DatabasePager* p = view->getDatabasePager();
        quiet = (p->getRequestsInProgress() || p->getFileRequestListSize() || p->getDataToMergeListSize()) ? 0 : quiet + 1;
    }
}

// The overlays' names, sorted, joined by ",".
std::string names(const std::vector<CeditDiff::OverlayRef>& overlays)
{
    QStringList out;
    for (const CeditDiff::OverlayRef& o : overlays)
        out << QString::fromStdString(o->getName());
    out.sort();
    return out.join(',').toStdString();
}

} // namespace

TEST(AnomalyToolOnTheGlobe, ShiftDragSelectsTheOverlaysWhoseCentresLieInside)
{
    const QString data = suitetest::demoData();
    ASSERT_FALSE(data.isEmpty());
    osg::ref_ptr<CXViewer> viewer = new CXViewer(nullptr);
    viewer->setOffscreenSize(kSize, kSize);
    viewer->m_dataFolder = data.toStdString();
    viewer->InitOSG();
    osgViewer::View* view = viewer->getViewer();
    ASSERT_TRUE(view && view->getCamera()->getGraphicsContext());
    view->getEventQueue()->getCurrentEventState()->setInputRange(0, 0, kSize, kSize);
    viewer->getEarthManipulator()->setViewpoint(earth::Viewpoint("", 110.0, 30.0, 0, 0.0, -90.0, 3000.0), 0.0);
    osg::ref_ptr<LastEvent> last = new LastEvent;
    view->addEventHandler(last.get());
    settle(viewer.get());
    osgGA::EventQueue* events = view->getEventQueue();
    auto ground = [&](float x, float y) {
        events->mouseMotion(x, y);
        viewer->getCompositeViewer()->frame();
        osg::Vec3d map;
        EXPECT_TRUE(patroltools::toMap(Scenehub::pick(view, *last->m_event), map)) << x << " " << y;
        return map;
    };
    // The drag's corners on the ground; the overlays are placed by the
    // fractions (u, v) of the way from the first corner to the second.
    const osg::Vec3d a = ground(60, 60), b = ground(340, 340);
    ASSERT_GT(std::abs(b.x() - a.x()), 1e-3);
    ASSERT_GT(std::abs(b.y() - a.y()), 1e-3);
    auto lon = [&](double u) { return a.x() + u * (b.x() - a.x()); };
    auto lat = [&](double v) { return a.y() + v * (b.y() - a.y()); };
    struct Placed
    {
        const char* name;
        double u, v, half;  // centre and half side, as fractions
    } placed[] = {{"in-centre", 0.5, 0.5, 0.05},  {"in-near", 0.2, 0.3, 0.05},   {"in-far", 0.8, 0.8, 0.05},
                  {"reaching-in", 1.15, 0.5, 0.3}, {"outside", -0.4, -0.3, 0.05}};
    osg::ref_ptr<osg::Group> holder = new osg::Group;
    holder->setName("diffImageOverlay");
    osg::ref_ptr<osg::Group> list = new osg::Group;
    holder->addChild(list.get());
    earth::MapNode* map = viewer->getMapNode();
    for (const Placed& p : placed) {
        osg::ref_ptr<osg::Image> picture = new osg::Image;
        picture->allocateImage(8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        std::fill(picture->data(), picture->data() + 8 * 8 * 4, 200);
        osg::ref_ptr<earth::Annotation::ImageOverlay> overlay = new earth::Annotation::ImageOverlay(map, picture.get());
        const double x0 = lon(p.u - p.half), x1 = lon(p.u + p.half), y0 = lat(p.v - p.half), y1 = lat(p.v + p.half);
        overlay->setBounds(earth::Symbology::Bounds(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)));
        overlay->setName(p.name);
        earth::Registry::objectIndex()->tagNode(overlay.get(), overlay.get());
        list->addChild(overlay.get());
    }
    map->addChild(holder.get());
    settle(viewer.get());

    CeditDiff* tool = new CeditDiff;
    osg::ref_ptr<osgGA::GUIEventHandler> held = tool;
    tool->Active();
    tool->OnMessage("addPick");
    tool->OnMessage("FrameSelect");
    view->addEventHandler(tool);
    ASSERT_EQ(CeditDiff::overlays().size(), 5u);

    // Shift held, pressed at the first corner, dragged to the second.
    events->mouseMotion(60, 60);
    viewer->getCompositeViewer()->frame();
    events->keyPress(osgGA::GUIEventAdapter::KEY_Shift_L);
    events->mouseButtonPress(60, 60, 1);
    viewer->getCompositeViewer()->frame();
    for (int i = 1; i <= 6; ++i) {
        events->mouseMotion(60 + 280 * i / 6.0f, 60 + 280 * i / 6.0f);
        viewer->getCompositeViewer()->frame();
    }
    EXPECT_EQ(names(tool->selection()), "in-centre,in-far,in-near");
    for (const CeditDiff::OverlayRef& o : CeditDiff::overlays())
        EXPECT_EQ(CeditDiff::isHighlighted(o.get()), o->getName().rfind("in-", 0) == 0) << o->getName();

    // The corner back to about two thirds of the way: the far one drops.
    const float back = 60 + 280 * 0.65f;
    for (int i = 1; i <= 3; ++i) {
        events->mouseMotion(340 - (340 - back) * i / 3.0f, 340 - (340 - back) * i / 3.0f);
        viewer->getCompositeViewer()->frame();
    }
    EXPECT_EQ(names(tool->selection()), "in-centre,in-near");
    for (const CeditDiff::OverlayRef& o : CeditDiff::overlays())
        if (o->getName() == "in-far")
            EXPECT_FALSE(CeditDiff::isHighlighted(o.get()));
    events->mouseButtonRelease(back, back, 1);
    events->keyRelease(osgGA::GUIEventAdapter::KEY_Shift_L);
    viewer->getCompositeViewer()->frame();
    view->removeEventHandler(tool);
    tool->Deactive();
}
