/*
 * Fixes an observer and a target by clicks and then swaps the main view's manipulator for one
 * placed at them. m_state only moves forward: 0 waits for the observer, 1 for the target, 2 for
 * the right click that starts observing, 3 for the one that ends it, and 4 ignores clicks.
 * InitInstance or ExitInstance brings it back to 0. m_observing is kept apart from m_state so that
 * ExitInstance knows whether a manipulator has to be put back.
 */
#include "FixedPointView.h"

#include "ToolSupport.h"
#include "core/Manipulators.h"

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>

#include <osgViewer/View>

namespace sightline {

FixedPointView::FixedPointView() : Gizmo("882 A_FixedPointView")
{
    name = "定点观察";
    toolTip = "定点观察";
    commandType = "方案分析";
    icon = toolIcon("fixedPointView.png");
}

FixedPointView::~FixedPointView()
{
    clearResult();
}

void FixedPointView::Active()
{
    osgCmd("定点观察");
    setStatbarTip(QStringLiteral("第一次点击鼠标左键确定观察点，第二次点击鼠标左键确定目标点，点击鼠标右键进入定点观察模式，"
                                 "再次点击鼠标右键退出定点观察模式"));
}

void FixedPointView::Deactive()
{
    emit isrun(false);
}

void FixedPointView::InitInstance()
{
    m_state = 0;
    // An x of exactly -500 means that no observer is set; handle draws no sight line while it
    // holds.
    m_observer.x() = -500.0;
}

void FixedPointView::ExitInstance()
{
    m_state = 0;
    clearResult();
    if (m_observing)
        restoreManipulator();
}

void FixedPointView::clearResult()
{
    m_observer.x() = -500.0;
    if (m_sightLine.valid()) {
        detach(m_sightLine.get());
        m_sightLine = nullptr;
    }
}

void FixedPointView::restoreManipulator()
{
    // Whatever the view holds by now (the observation's manipulator, or one
    // a viewpoint text put in its place meanwhile), the globe gets the
    // viewer's own back, as it was before the observation.
    m_observing = false;
    osgViewer::View* view = mainView();
    // The false keeps the manipulator from going to its home position, so giving it back does not
    // reset the view.
    if (view && g_pCXviewer->getEarthManipulator())
        view->setCameraManipulator(g_pCXviewer->getEarthManipulator(), false);
}

// The line is built on the first pointer move after the observer click; later moves only shift its
// end points.
void FixedPointView::updateSightLine()
{
    if (m_sightLine.valid()) {
        moveLine(m_sightLine.get(), {m_observer, m_target});
        return;
    }
    m_sightLine = makeLine({m_observer, m_target}, osg::Vec4(1, 0, 0, 1), 1.5f);
    if (osg::Group* root = sceneRoot())
        root->addChild(m_sightLine.get());
}

bool FixedPointView::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    osgViewer::View* view = viewOf(aa);
    if (!view)
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE &&
        ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        const osg::Vec3d p = Scenehub::pick(view, ea);
        // A click that misses leaves the state alone, so the same step can be repeated.
        if (Scenehub::isMiss(p))
            return false;
        if (m_state == 0) {
            m_state = 1;
            m_observer = m_target = p;
        } else if (m_state == 1) {
            m_state = 2;
            m_target = p;
        }
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE &&
               ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        if (m_state == 2) {
            m_state = 3;
            // Only the line is removed here. clearResult would also overwrite the observer's x
            // with -500, and the manipulator below still needs the real position.
            if (m_sightLine.valid()) {
                detach(m_sightLine.get());
                m_sightLine = nullptr;
            }
            // Up is the direction from the world origin through the observer: an observer at
            // (6378137, 0, 0) gets (1, 0, 0).
            osg::Vec3d up = m_observer;
            up.normalize();
            if (osgViewer::View* main = mainView()) {
                main->setCameraManipulator(new driveManip(nullptr, m_observer, m_target, up), true);
                m_observing = true;
            }
        } else if (m_state == 3) {
            m_state = 4;
            clearResult();
            restoreManipulator();
        }
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::MOVE && m_state == 1 && m_observer.x() != -500.0) {
        const osg::Vec3d p = Scenehub::pick(view, ea);
        if (!Scenehub::isMiss(p)) {
            m_target = p;
            updateSightLine();
        }
    }
    return false;
}

} // namespace sightline
