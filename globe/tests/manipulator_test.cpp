// The globe's own camera manipulator by numbers: over a plane at z = 0 (a
// flat scene) and over a map node (the ellipsoid's local frame), driven
// through its event entry with a clock of the test's own. No GL.
#include <globe/CXEarthManipulator.h>

#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/DatabasePager>
#include <osgGA/GUIEventAdapter>
#include <osgUtil/UpdateVisitor>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using GEA = osgGA::GUIEventAdapter;
using M = CXEarthManipulator;

// A square of side 2 x half at z = 0.
osg::Node* plane(double half)
{
    osg::Geometry* g = osg::createTexturedQuadGeometry(osg::Vec3(-half, -half, 0), osg::Vec3(2 * half, 0, 0),
                                                       osg::Vec3(0, 2 * half, 0));
    osg::Geode* geode = new osg::Geode();
    geode->addDrawable(g);
    return geode;
}

double angleDifference(double a, double b)
{
    double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

// A manipulator on a view (the view is the action adapter), with a clock.
struct Rig
{
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View();
    osg::ref_ptr<M> m = new M();
    osg::ref_ptr<osg::Group> scene = new osg::Group();
    double t = 0.0;

    explicit Rig(osg::Node* content = plane(10000))
    {
        if (content)
            scene->addChild(content);
        view->getCamera()->setViewport(0, 0, 800, 600);
        view->getCamera()->setProjectionMatrixAsPerspective(30, 800.0 / 600.0, 1, 1000);
        m->setTimeSource([this] { return t; });
        m->setNode(scene.get());
    }
    osg::ref_ptr<GEA> event(GEA::EventType type)
    {
        osg::ref_ptr<GEA> e = new GEA();
        e->setEventType(type);
        e->setInputRange(0, 0, 800, 600);
        e->setMouseYOrientation(GEA::Y_INCREASING_UPWARDS);
        e->setTime(t);
        return e;
    }
    bool send(GEA::EventType type, float x = 400, float y = 300, int buttons = 0, int key = 0, int mods = 0)
    {
        osg::ref_ptr<GEA> e = event(type);
        e->setX(x);
        e->setY(y);
        e->setButtonMask(buttons);
        if (type == GEA::PUSH || type == GEA::RELEASE || type == GEA::DOUBLECLICK)
            e->setButton(buttons);
        e->setKey(key);
        e->setModKeyMask(mods);
        return m->handle(*e, *view);
    }
    bool scroll(GEA::ScrollingMotion motion)
    {
        osg::ref_ptr<GEA> e = event(GEA::SCROLL);
        e->setScrollingMotion(motion);
        return m->handle(*e, *view);
    }
    bool frame(double at)
    {
        t = at;
        return m->handle(*event(GEA::FRAME), *view);
    }
    osg::Vec3d eye() const { return m->getMatrix().getTrans(); }
};

void expectNear(const osg::Vec3d& a, const osg::Vec3d& b, double tolerance)
{
    EXPECT_NEAR((a - b).length(), 0.0, tolerance) << a.x() << " " << a.y() << " " << a.z();
}

} // namespace

TEST(CXEarthManipulator, ViewpointGeometryOverAPlane)
{
    Rig rig;
    rig.m->setViewpoint(CXViewport(osg::Vec3d(100, 200, 0), 90, -45, 100), 0);
    expectNear(rig.eye(), osg::Vec3d(29.289, 200, 70.711), 1e-3);
    const CXViewport vp = rig.m->getViewpoint();
    EXPECT_TRUE(vp.isValid());
    expectNear(vp.getFocalPoint(), osg::Vec3d(100, 200, 0), 1e-9);
    EXPECT_NEAR(vp.getHeading(), 90, 1e-9);
    EXPECT_NEAR(vp.getPitch(), -45, 1e-9);
    EXPECT_NEAR(vp.getRange(), 100, 1e-9);
    const osg::Matrixd product = rig.m->getInverseMatrix() * rig.m->getMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.ptr()[i], osg::Matrixd().ptr()[i], 1e-12) << i;
    // heading 0 looks along +Y: the eye is south of the focal point
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -30, 10), 0);
    expectNear(rig.eye(), osg::Vec3d(0, -8.660254, 5), 1e-6);

    // immediate viewpoints keep to the settings' pitch range and distance limits
    struct Clamp
    {
        double pitch, range, wantPitch, wantRange;
    };
    for (const Clamp& c : {Clamp{-5, 50, -10, 50}, Clamp{-95, 50, -89.9, 50}, Clamp{-45, 0, -45, 1}}) {
        rig.m->setViewpoint(CXViewport(osg::Vec3d(1, 2, 0), 30, c.pitch, c.range), 0);
        EXPECT_NEAR(rig.m->getViewpoint().getPitch(), c.wantPitch, 1e-9) << c.pitch;
        EXPECT_NEAR(rig.m->getViewpoint().getRange(), c.wantRange, 1e-9) << c.range;
    }
    rig.m->setTourismMode(M::TOURISM_UNDERGROUND);
    rig.m->setViewpoint(CXViewport(osg::Vec3d(1, 2, 0), 30, -45, 0), 0);
    EXPECT_NEAR(rig.m->getViewpoint().getRange(), 0, 1e-9);
    rig.m->setViewpoint(CXViewport(osg::Vec3d(1, 2, 0), 30, -5, 10), 0);
    EXPECT_NEAR(rig.m->getViewpoint().getPitch(), -10, 1e-9); // the settings, not the tourism range

    // the focal point settles on the scene below it
    rig.m->setViewpoint(CXViewport(osg::Vec3d(5, 5, 40), 0, -45, 10), 0);
    expectNear(rig.m->getViewpoint().getFocalPoint(), osg::Vec3d(5, 5, 0), 1e-9);
}

TEST(CXEarthManipulator, TransitionsOnTheClock)
{
    Rig rig;
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 170, -45, 100), 0);
    rig.frame(0);
    rig.frame(0);
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), -170, -45, 100), 2.0);
    EXPECT_TRUE(rig.m->isSettingViewpoint());
    rig.frame(1.0);
    EXPECT_NEAR(angleDifference(rig.m->getViewpoint().getHeading(), 180), 0, 1e-6); // through 180, not 0
    rig.frame(2.0);
    EXPECT_NEAR(rig.m->getViewpoint().getHeading(), -170, 1e-6);
    EXPECT_FALSE(rig.m->isSettingViewpoint());

    // 1000 apart at equal eye heights: the range rises by 1000 midway on an
    // arc; without arcs it stays (the ends have the same range)
    for (bool arc : {true, false}) {
        rig.m->getSettings()->setArcViewpointTransitions(arc);
        rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, 100), 0);
        rig.t = 10;
        rig.m->setViewpoint(CXViewport(osg::Vec3d(1000, 0, 0), 0, -45, 100), 2.0);
        rig.frame(11);
        EXPECT_NEAR(rig.m->getViewpoint().getRange(), arc ? 1100 : 100, 1e-6) << arc;
        EXPECT_NEAR(rig.m->getViewpoint().getFocalPoint().x(), 500, 1e-6);
        rig.frame(12);
        EXPECT_NEAR(rig.m->getViewpoint().getRange(), 100, 1e-6);
    }

    // a viewpoint given before the scene waits for it, with its duration
    osg::ref_ptr<M> fresh = new M();
    fresh->setTimeSource([&rig] { return rig.t; });
    fresh->setViewpoint(CXViewport(osg::Vec3d(10, 20, 0), 90, -30, 500), 0);
    EXPECT_EQ(fresh->getNode(), nullptr);
    fresh->setNode(rig.scene.get());
    expectNear(fresh->getViewpoint().getFocalPoint(), osg::Vec3d(10, 20, 0), 1e-9);
    EXPECT_NEAR(fresh->getViewpoint().getRange(), 500, 1e-9);
    ASSERT_TRUE(fresh->getHomeViewpoint().isSet()); // and became the home
    EXPECT_NEAR(fresh->getHomeViewpoint().get().getHeading(), 90, 1e-9);
}

TEST(CXEarthManipulator, MotionSteps)
{
    Rig rig;
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, 100), 0);
    struct Zoom
    {
        double from, dy, to;
    };
    for (const Zoom& z : {Zoom{6, -0.5, 3}, Zoom{5, -0.5, 4.9}, Zoom{1.05, -0.5, 1}, Zoom{5, 0.0, 4.9}, Zoom{3, 0.5, 3.1}}) {
        rig.m->setDistance(z.from);
        rig.m->zoom(0, z.dy);
        EXPECT_NEAR(rig.m->getDistance(), z.to, 1e-12) << z.from << " " << z.dy;
    }
    // under ground the eye goes through the focal point, down to -15
    rig.m->setTourismMode(M::TOURISM_UNDERGROUND);
    rig.m->setDistance(0.05);
    for (int i = 0; i < 300; ++i)
        rig.m->zoom(0, -1);
    EXPECT_NEAR(rig.m->getDistance(), -15, 1e-9);
    rig.m->setTourismMode(M::TOURISM_UPGROUND);

    // panning moves at least 10 units per unit of mouse motion
    for (const std::pair<double, double> p : {std::make_pair(10.0, 10.0), std::make_pair(100.0, 30.0)}) {
        rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, p.first), 0);
        rig.m->pan(1, 0);
        EXPECT_NEAR(rig.m->getCenter().length(), p.second, 1e-5) << p.first;
        EXPECT_NEAR(rig.m->getCenter().z(), 0, 1e-9);
    }

    // rotating up past -1 degrees keeps the pitch but still turns
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -10, 100), 0);
    rig.m->rotate(0.5, 0.2);
    EXPECT_NEAR(rig.m->getViewpoint().getPitch(), -10, 1e-9);
    EXPECT_NEAR(angleDifference(rig.m->getViewpoint().getHeading(), osg::RadiansToDegrees(0.5)), 0, 1e-9);
    rig.m->rotate(0, osg::DegreesToRadians(5.0));
    EXPECT_NEAR(rig.m->getViewpoint().getPitch(), -5, 1e-9);

    // a matrix looking at nothing over empty space is not taken over
    Rig small(plane(100));
    small.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, 50), 0);
    const osg::Matrixd before = small.m->getMatrix();
    small.m->setByMatrix(osg::Matrixd::inverse(
        osg::Matrixd::lookAt(osg::Vec3d(5000, 5000, 500), osg::Vec3d(5000, 6000, 900), osg::Vec3d(0, 0, 1))));
    EXPECT_TRUE(small.m->getMatrix() == before);
    // one looking at the plane is: the focal point is where it looks
    small.m->setByMatrix(osg::Matrixd::inverse(
        osg::Matrixd::lookAt(osg::Vec3d(10, -40, 30), osg::Vec3d(10, 0, 0), osg::Vec3d(0, 0, 1))));
    expectNear(small.m->getCenter(), osg::Vec3d(10, 0, 0), 1e-6);
    expectNear(small.eye(), osg::Vec3d(10, -40, 30), 1e-6);
}

TEST(CXEarthManipulator, BindingsAndEvents)
{
    Rig rig;
    const M::Settings* s = rig.m->getSettings();
    EXPECT_EQ(s->getAction(GEA::DRAG, GEA::LEFT_MOUSE_BUTTON, 0)._type, M::ACTION_PAN);
    EXPECT_EQ(s->getAction(GEA::DRAG, GEA::LEFT_MOUSE_BUTTON, GEA::MODKEY_NUM_LOCK | GEA::MODKEY_CAPS_LOCK)._type,
              M::ACTION_PAN);
    EXPECT_EQ(s->getAction(GEA::DRAG, GEA::LEFT_MOUSE_BUTTON, GEA::MODKEY_LEFT_SHIFT)._type, M::ACTION_NULL);
    EXPECT_TRUE(s->getAction(GEA::DRAG, GEA::RIGHT_MOUSE_BUTTON, 0).getBoolOption(M::OPTION_CONTINUOUS, false));
    EXPECT_EQ(s->getAction(GEA::DRAG, 5, 0)._type, M::ACTION_ROTATE);
    EXPECT_EQ(s->getAction(GEA::SCROLL, GEA::SCROLL_DOWN, 0)._type, M::ACTION_ZOOM_IN);
    for (int mods : {0x4, 0x8, 0xC})
        EXPECT_DOUBLE_EQ(s->getAction(GEA::DOUBLECLICK, GEA::LEFT_MOUSE_BUTTON, mods)
                             .getDoubleOption(M::OPTION_GOTO_RANGE_FACTOR, 0),
                         2.5)
            << mods;
    EXPECT_EQ(s->getBindings().size(), 16u);

    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, 100), 0);
    // left drag pans, handled; shift with it finds nothing, still handled
    EXPECT_TRUE(rig.send(GEA::PUSH, 400, 300, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(rig.send(GEA::DRAG, 480, 300, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_NEAR(rig.m->getCenter().x(), -0.2 * 30, 1e-5); // 0.2 of the window, 30 units per unit
    EXPECT_TRUE(rig.send(GEA::DRAG, 560, 300, GEA::LEFT_MOUSE_BUTTON, 0, GEA::MODKEY_LEFT_SHIFT));
    EXPECT_NEAR(rig.m->getCenter().x(), -6, 1e-5);
    rig.t = 1;
    EXPECT_TRUE(rig.send(GEA::RELEASE, 560, 300, GEA::LEFT_MOUSE_BUTTON));
    // middle drag rotates
    rig.send(GEA::PUSH, 400, 300, GEA::MIDDLE_MOUSE_BUTTON);
    rig.send(GEA::DRAG, 440, 300, GEA::MIDDLE_MOUSE_BUTTON);
    EXPECT_NEAR(angleDifference(rig.m->getViewpoint().getHeading(), osg::RadiansToDegrees(0.1)), 0, 1e-5);
    rig.send(GEA::RELEASE, 440, 300, GEA::MIDDLE_MOUSE_BUTTON);

    // a double click is handled, moves nothing and becomes the last action
    const osg::Matrixd before = rig.m->getMatrix();
    rig.send(GEA::PUSH, 300, 300, GEA::LEFT_MOUSE_BUTTON);
    EXPECT_TRUE(rig.send(GEA::DOUBLECLICK, 300, 300, GEA::LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(rig.m->getMatrix() == before);
    EXPECT_EQ(rig.m->getLastAction()._type, M::ACTION_GOTO);

    // one wheel step: a zoom task of 0.2 s at 1.5 per second, zooming in
    rig.t = 2;
    rig.m->setDistance(100);
    EXPECT_TRUE(rig.scroll(GEA::SCROLL_DOWN));
    ASSERT_EQ(rig.m->getTask()->_type, M::Task::TASK_ZOOM);
    EXPECT_DOUBLE_EQ(rig.m->getTask()->_dy, -1.5);
    EXPECT_DOUBLE_EQ(rig.m->getTask()->_duration_s, 0.2);
    EXPECT_FALSE(rig.frame(2.1)); // frames are never handled
    EXPECT_NEAR(rig.m->getDistance(), 100 * (1 - 0.15), 1e-9);
    rig.frame(2.3);
    EXPECT_EQ(rig.m->getTask()->_type, M::Task::TASK_NONE);
    // a key up stops a wheel zoom too
    rig.scroll(GEA::SCROLL_UP);
    rig.send(GEA::KEYUP, 0, 0, 0, 'a');
    EXPECT_EQ(rig.m->getTask()->_type, M::Task::TASK_NONE);

    // Left pans at the keyboard sensitivity until any key is released
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, 10), 0);
    rig.t = 5;
    EXPECT_TRUE(rig.send(GEA::KEYDOWN, 0, 0, 0, GEA::KEY_Left));
    EXPECT_EQ(rig.m->getTask()->_duration_s, DBL_MAX);
    rig.frame(5.5);
    EXPECT_NEAR(rig.m->getCenter().x(), -5, 1e-9); // 0.5 s x 1 x scale 10
    rig.send(GEA::KEYUP, 0, 0, 0, GEA::KEY_Left);
    rig.frame(6);
    EXPECT_NEAR(rig.m->getCenter().x(), -5, 1e-9);
    EXPECT_FALSE(rig.send(GEA::KEYDOWN, 0, 0, 0, GEA::KEY_Shift_L));
    EXPECT_FALSE(rig.send(GEA::KEYDOWN, 0, 0, 0, 0xFFFF));

    // a right drag sets a zoom speed that goes on every frame until release
    rig.m->setDistance(100);
    rig.t = 7;
    rig.send(GEA::PUSH, 400, 300, GEA::RIGHT_MOUSE_BUTTON);
    rig.send(GEA::DRAG, 400, 360, GEA::RIGHT_MOUSE_BUTTON); // dy 0.2
    const double d0 = rig.m->getDistance();
    EXPECT_DOUBLE_EQ(d0, 100); // nothing yet: a speed
    rig.frame(7 + 1.0 / 60);
    const double d1 = rig.m->getDistance();
    rig.frame(7 + 2.0 / 60);
    EXPECT_GT(d1, d0);
    EXPECT_GT(rig.m->getDistance(), d1);
    rig.send(GEA::RELEASE, 400, 360, GEA::RIGHT_MOUSE_BUTTON);
    const double d2 = rig.m->getDistance();
    rig.frame(7 + 3.0 / 60);
    EXPECT_DOUBLE_EQ(rig.m->getDistance(), d2);
}

TEST(CXEarthManipulator, PagingPauseAndProjection)
{
    Rig rig;
    osgDB::DatabasePager* pager = rig.view->getDatabasePager();
    ASSERT_NE(pager, nullptr);
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, 100), 0);
    // without the pause a drag leaves paging alone
    rig.send(GEA::PUSH, 400, 300, GEA::LEFT_MOUSE_BUTTON);
    rig.send(GEA::DRAG, 410, 300, GEA::LEFT_MOUSE_BUTTON);
    EXPECT_TRUE(pager->getAcceptNewDatabaseRequests());
    rig.m->changeManipulatorState();
    EXPECT_TRUE(rig.m->isPagingPaused());
    rig.send(GEA::DRAG, 420, 300, GEA::LEFT_MOUSE_BUTTON);
    EXPECT_FALSE(pager->getAcceptNewDatabaseRequests());
    rig.send(GEA::RELEASE, 420, 300, GEA::LEFT_MOUSE_BUTTON);
    EXPECT_TRUE(pager->getAcceptNewDatabaseRequests());
    rig.m->changeManipulatorState();
    osg::ref_ptr<GEA> move = rig.event(GEA::MOVE);
    move->setButton(GEA::RIGHT_MOUSE_BUTTON);
    EXPECT_FALSE(rig.m->handle(*move, *rig.view));
    EXPECT_FALSE(pager->getAcceptNewDatabaseRequests()); // even with the pause off
    rig.send(GEA::RELEASE);
    rig.m->changeManipulatorState();
    rig.m->init(*rig.event(GEA::FRAME), *rig.view);
    EXPECT_FALSE(rig.m->isPagingPaused());

    // the first event after a settings change gives 30 degrees again
    rig.view->getCamera()->setProjectionMatrixAsPerspective(45, 800.0 / 600.0, 1, 1000);
    rig.m->setTourismMode(M::TOURISM_UNDERGROUND);
    rig.frame(1);
    double fovy, aspect, zNear, zFar;
    ASSERT_TRUE(rig.view->getCamera()->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar));
    EXPECT_NEAR(fovy, 30, 1e-9);
    EXPECT_NEAR(aspect, 800.0 / 600.0, 1e-9);
    // orthographic keeps near/far computation off until it is perspective again
    rig.m->getSettings()->setCameraProjection(M::PROJ_ORTHOGRAPHIC);
    rig.frame(2);
    EXPECT_EQ(rig.view->getCamera()->getComputeNearFarMode(), osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    double left, right, bottom, top;
    ASSERT_TRUE(rig.view->getCamera()->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar));
    EXPECT_NEAR(top, rig.m->getDistance() * std::tan(osg::DegreesToRadians(15.0)), 1e-9);
    rig.m->getSettings()->setCameraProjection(M::PROJ_PERSPECTIVE);
    rig.frame(3);
    EXPECT_EQ(rig.view->getCamera()->getComputeNearFarMode(), osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES);

    // tourism mode 0 survives a new scene in its distances, not in its pitch range
    rig.m->setNode(nullptr);
    rig.m->setNode(rig.scene.get());
    EXPECT_DOUBLE_EQ(rig.m->getSettings()->getMinDistance(), -15);
    EXPECT_NEAR(rig.m->getPitchMax(), osg::DegreesToRadians(-1.0), 1e-12);
}

TEST(CXEarthManipulator, Tethering)
{
    // a chain of single-child groups down to a transform
    osg::ref_ptr<osg::MatrixTransform> xf = new osg::MatrixTransform(osg::Matrixd::translate(50, 60, 0));
    osg::ref_ptr<osg::Geode> box = new osg::Geode();
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 5), 2)));
    xf->addChild(box.get());
    osg::ref_ptr<osg::Group> outer = new osg::Group(), inner = new osg::Group();
    outer->addChild(inner.get());
    inner->addChild(xf.get());
    Rig rig;
    rig.scene->addChild(outer.get());
    rig.m->setViewpoint(CXViewport(osg::Vec3d(0, 0, 0), 0, -45, 100), 0);
    rig.m->setTetherNode(outer.get());
    EXPECT_EQ(rig.m->getTetherNode(), outer.get());
    rig.frame(0); // installs the camera's update callback
    auto* callback = dynamic_cast<M::CameraPostUpdateCallback*>(rig.view->getCamera()->getUpdateCallback());
    ASSERT_NE(callback, nullptr);
    osgUtil::UpdateVisitor update;
    (*callback)(rig.view->getCamera(), &update);
    expectNear(rig.m->getCenter(), osg::Vec3d(50, 60, 5), 1e-6);
    xf->setMatrix(osg::Matrixd::translate(70, 60, 0));
    (*callback)(rig.view->getCamera(), &update);
    expectNear(rig.m->getCenter(), osg::Vec3d(70, 60, 5), 1e-6);

    // ending the tether while looking up at -5: back to -10, on the scene
    // in front (the plane; the followed box has gone from the scene)
    rig.scene->removeChild(outer.get());
    rig.m->rotate(0, osg::DegreesToRadians(40.0));
    EXPECT_NEAR(rig.m->getViewpoint().getPitch(), -5, 1e-9);
    rig.m->setTetherNode(nullptr);
    EXPECT_NEAR(rig.m->getViewpoint().getPitch(), -10, 1e-9);
    EXPECT_NEAR(rig.m->getCenter().z(), 0, 1e-6);
    rig.frame(1);
    EXPECT_EQ(rig.view->getCamera()->getUpdateCallback(), nullptr);

    // the callback holds its manipulator weakly
    osg::ref_ptr<M::CameraPostUpdateCallback> orphan;
    {
        osg::ref_ptr<M> m = new M();
        orphan = new M::CameraPostUpdateCallback(m.get());
    }
    osg::ref_ptr<osg::Camera> camera = new osg::Camera();
    (*orphan)(camera.get(), &update); // nobody to call, nothing happens
    EXPECT_FALSE(orphan->_m.valid());
}

TEST(CXEarthManipulator, OverAMapNodeTheLocalFrameIsTheEllipsoids)
{
    osg::ref_ptr<earth::MapNode> map = new earth::MapNode();
    Rig rig(map.get());
    const osg::EllipsoidModel* ellipsoid = map->getMapSRS()->getEllipsoid();
    // no home given: three equatorial radii from the point (-90, 0, 0)
    ASSERT_TRUE(rig.m->getHomeViewpoint().isSet());
    const CXViewport home = rig.m->getHomeViewpoint().get();
    expectNear(home.getFocalPoint(), osg::Vec3d(-90, 0, 0), 1e-9);
    EXPECT_DOUBLE_EQ(home.getPitch(), -89);
    EXPECT_DOUBLE_EQ(home.getRange(), 3 * ellipsoid->getRadiusEquator());

    // at 116 E 40 N, heading 0 and pitch -45 in the local east-north-up frame
    osg::Vec3d focal;
    ellipsoid->convertLatLongHeightToXYZ(osg::DegreesToRadians(40.0), osg::DegreesToRadians(116.0), 0, focal.x(),
                                         focal.y(), focal.z());
    rig.m->setViewpoint(CXViewport(focal, 0, -45, 1000), 0);
    // the focal point settles on the terrain's coarse tiles below it
    const osg::Vec3d ground = rig.m->getCenter();
    double lat, lon, height, groundHeight;
    ellipsoid->convertXYZToLatLongHeight(ground.x(), ground.y(), ground.z(), lat, lon, groundHeight);
    EXPECT_NEAR(osg::RadiansToDegrees(lat), 40, 1e-9);
    EXPECT_NEAR(osg::RadiansToDegrees(lon), 116, 1e-9);
    osg::Matrixd enu;
    ellipsoid->computeLocalToWorldTransformFromXYZ(ground.x(), ground.y(), ground.z(), enu);
    const osg::Vec3d offset = osg::Matrixd::transform3x3(enu, rig.eye() - ground);
    expectNear(offset, osg::Vec3d(0, -707.1068, 707.1068), 1e-3); // south of it and up
    const CXViewport vp = rig.m->getViewpoint();
    EXPECT_NEAR(vp.getHeading(), 0, 1e-6);
    EXPECT_NEAR(vp.getPitch(), -45, 1e-6);

    // panning follows the globe: along the meridian, at the same height
    rig.m->pan(0, 1);
    const osg::Vec3d c = rig.m->getCenter();
    ellipsoid->convertXYZToLatLongHeight(c.x(), c.y(), c.z(), lat, lon, height);
    EXPECT_NEAR(osg::RadiansToDegrees(lon), 116, 1e-9);
    EXPECT_LT(osg::RadiansToDegrees(lat), 40);
    EXPECT_NEAR(height, groundHeight, 1e-3);
    EXPECT_NEAR((c - ground).length(), 300, 0.01);
    EXPECT_NEAR(rig.m->getViewpoint().getPitch(), -45, 1e-6);
    EXPECT_NEAR(rig.m->getViewpoint().getHeading(), 0, 1e-6);
}
