/*
 * Holds the earth manipulator's focal point on a clicked spot, and offers a second tool that puts
 * that manipulator back in charge of the main view. Active() records the manipulator and its
 * viewpoint and arms the tool; without an earth manipulator it stays unarmed and handle() ignores
 * events. A click then runs lockOn(), which moves the view and swaps the bindings, and holdFocus()
 * corrects any drift on every frame event. releaseLock() undoes the marker, the bindings and the
 * focal point, and disarms the tool until Active() runs again.
 */
#include "ViewLock.h"

#include <globe/CXViewer.h>

#include <earth/GeoData.h>
#include <earth/SpatialReference.h>

#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osgViewer/View>

#include <cmath>

namespace flythrough {

STCenterControl::STCenterControl()
    : FlyTool("656 F_CENTERCONTROL", "视点锁定", "视点定位", "空间漫游", "Center.png")
{
}

void STCenterControl::Active()
{
    osgCmd("视点锁定");
    osgViewer::View* view = mainView();
    // The cast gives null when another kind of manipulator, such as the car's, drives the view.
    m_savedManipulator = view ? dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator()) : nullptr;
    if (!m_savedManipulator.valid()) {
        setStatbarTip(QStringLiteral("视点锁定工具启动失败：请退出车行飞行模式"));
        return;
    }
    m_savedViewpoint = m_savedManipulator->getViewpoint();
    m_armed = true;
    setStatbarTip(QStringLiteral("视点锁定工具：单击某点可将视点锁定在此处进行浏览，此功能下可进行旋转缩放平移功能不可用，"
                                 "退出点击退出车行飞行按钮"));
}

void STCenterControl::Deactive()
{
    emit isrun(false);
    m_armed = false;
    releaseLock();
}

// May run again while already locked: the old marker is replaced and the view moves to the new
// point. The marker is placed before the map checks, so it shows even when the view cannot be
// moved.
void STCenterControl::lockOn(const osg::Vec3d& world)
{
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    if (m_lockTarget.valid() && root)
        root->removeChild(m_lockTarget.get());
    // The position goes into a double matrix and the sphere stays at the local origin, because a
    // float near 6.4 million moves in steps of 0.5, as large as the sphere's radius.
    m_lockTarget = new osg::MatrixTransform(osg::Matrixd::translate(world));
    osg::ref_ptr<osg::Geode> marker = new osg::Geode();
    marker->addDrawable(new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(), 0.5f)));
    m_lockTarget->addChild(marker.get());
    if (root)
        root->addChild(m_lockTarget.get());
    const earth::SpatialReference* srs = mapSrs();
    if (!m_savedManipulator.valid() || !srs)
        return;
    osg::Vec3d map;
    srs->transformFromWorld(world, map);
    earth::Viewpoint current = m_savedManipulator->getViewpoint();
    // Only the focal point changes; heading, pitch and range are carried over, and the duration of
    // 0.0 makes the move immediate.
    earth::Viewpoint locked("", map.x(), map.y(), map.z(), current.getHeading(), current.getPitch(),
                            current.getRange());
    m_savedManipulator->setViewpoint(locked, 0.0);
    m_lockedPoint = map;
    // No panning while locked: the bindings that move the focal point (a
    // left drag, the arrow keys, a left double click) do nothing; rotating
    // and zooming keep theirs.
    if (!m_unlockedSettings.valid() && m_savedManipulator->getSettings()) {
        using M = earth::Util::EarthManipulator;
        using E = osgGA::GUIEventAdapter;
        // Saved on the first lock only. A second lockOn() would otherwise save the restricted
        // bindings as the original ones, and the release could not bring panning back.
        m_unlockedSettings = m_savedManipulator->getSettings();
        // A copy is edited so that the saved settings keep their own bindings for releaseLock().
        osg::ref_ptr<M::Settings> fixed = new M::Settings(*m_unlockedSettings);
        fixed->bindMouse(M::ACTION_NULL, E::LEFT_MOUSE_BUTTON);
        fixed->bindMouseDoubleClick(M::ACTION_NULL, E::LEFT_MOUSE_BUTTON);
        for (int key : {E::KEY_Left, E::KEY_Right, E::KEY_Up, E::KEY_Down})
            fixed->bindKey(M::ACTION_NULL, key);
        m_savedManipulator->applySettings(fixed.get());
    }
}

// Does nothing until a point is locked. It compares x and y only, in map coordinates, and skips
// setViewpoint() while they agree within 1e-9, so a resting view is not set anew on every frame.
void STCenterControl::holdFocus()
{
    if (!m_lockTarget.valid() || !m_savedManipulator.valid())
        return;
    const earth::Viewpoint current = m_savedManipulator->getViewpoint();
    const osg::Vec3d focal = current.focalPoint().vec3d();
    if (std::fabs(focal.x() - m_lockedPoint.x()) < 1e-9 && std::fabs(focal.y() - m_lockedPoint.y()) < 1e-9)
        return;
    m_savedManipulator->setViewpoint(earth::Viewpoint("", m_lockedPoint.x(), m_lockedPoint.y(), m_lockedPoint.z(),
                                                      current.getHeading(), current.getPitch(), current.getRange()),
                                     0.0);
}

void STCenterControl::releaseLock()
{
    m_armed = false;
    osg::Group* root = g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
    if (m_lockTarget.valid() && root)
        root->removeChild(m_lockTarget.get());
    m_lockTarget = nullptr;
    // The bindings go back before m_unlockedSettings is cleared; clearing it also lets the next
    // lock save them afresh.
    if (m_unlockedSettings.valid() && m_savedManipulator.valid())
        m_savedManipulator->applySettings(m_unlockedSettings.get());
    m_unlockedSettings = nullptr;
    earth::Util::EarthManipulator* globe = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
    if (!globe || !m_savedViewpoint.isValid())
        return;
    const earth::Viewpoint current = globe->getViewpoint();
    // Only the focal point of the saved viewpoint is restored. If the user zoomed from a range of
    // 50000 to 8000 while locked, the view returns to the old centre at 8000.
    m_savedViewpoint.setHeading(current.getHeading());
    m_savedViewpoint.setPitch(current.getPitch());
    m_savedViewpoint.setRange(current.getRange());
    globe->setViewpoint(m_savedViewpoint, 0.0);
}

bool STCenterControl::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_armed)
        return false;
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view)
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::FRAME)
        holdFocus();
    if (ea.getEventType() == osgGA::GUIEventAdapter::PUSH) {
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            // The press position tells a click from a drag at the release: from (100, 100) to
            // (102, 98) is a click, to (103, 100) is a drag, as each axis must differ by less than
            // 3.
            m_pressX = ea.getX();
            m_pressY = ea.getY();
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            releaseLock();
        }
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE &&
               ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && std::fabs(ea.getX() - m_pressX) < 3 &&
               std::fabs(ea.getY() - m_pressY) < 3) {
        const osg::Vec3d world = Scenehub::pick(view, ea);
        if (!Scenehub::isMiss(world)) // a click on the sky locks nothing
            lockOn(world);
    }
    // Events are reported as unhandled even after a lock, so the manipulator still gets them for
    // rotating and zooming.
    return false;
}

MouseControl::MouseControl()
    : FlyTool("732 ST_MouseControl", "退出车飞行", "可以退出车行飞行视点锁定等状态", "空间漫游", "mouseControl.png")
{
}

void MouseControl::Active()
{
    osgCmd("鼠标漫游");
    setStatbarTip(QStringLiteral("鼠标漫游工具：基本操作器"));
}

void MouseControl::Deactive()
{
    emit isrun(false);
}

// Passing false keeps the view from sending the manipulator to its home position, so the globe
// appears at the viewpoint the manipulator already has.
void MouseControl::InitInstance()
{
    osgViewer::View* view = mainView();
    earth::Util::EarthManipulator* globe = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
    if (view && globe)
        view->setCameraManipulator(globe, false);
}

} // namespace flythrough
