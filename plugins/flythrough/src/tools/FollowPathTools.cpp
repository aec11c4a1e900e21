/*
 * Flies the main view's camera along the current curve and gives the globe view back afterwards.
 * InitInstance saves the earth manipulator and its viewpoint in the path store, then fly() samples
 * the curve, turns the samples into a timed path and installs a manipulator that plays it. The
 * arrow keys change the offsets and call fly() again. Leaving a flight or using the stop tool ends
 * in restoreSavedCamera(), which needs what InitInstance stored.
 */
#include "FollowPathTools.h"

#include "CXPathManager.h"
#include "PathAnimation.h"

#include <osgGA/AnimationPathManipulator>
#include <osgViewer/View>

namespace flythrough {

namespace {

// Plays the path from its first key frame, in real time, counted from the
// first frame it is given: the frames carry the viewer's clock, which has
// been running since the program started.
class PathFlight : public osgGA::AnimationPathManipulator
{
public:
    explicit PathFlight(osg::AnimationPath* path) : osgGA::AnimationPathManipulator(path) {}
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override
    {
        // Homing sets the time offset so that this frame falls on the first key. With a first key
        // at 0 s and a first frame at 120 s, the offset is -120 s; without it the flight would
        // begin 120 s into the path.
        if (ea.getEventType() == osgGA::GUIEventAdapter::FRAME && !m_started) {
            home(ea.getTime());
            m_started = true;
        }
        return osgGA::AnimationPathManipulator::handle(ea, aa);
    }

private:
    bool m_started = false;
};

} // namespace

void restoreSavedCamera()
{
    CXPathManager* store = CXPathManager::Instance();
    osgViewer::View* view = FlyTool::mainView();
    if (!store->m_savedManipulator.valid() || !view)
        return;
    // The viewpoint is set after the manipulator is installed, because installing with true also
    // sends it to its home position, which would replace the viewpoint.
    view->setCameraManipulator(store->m_savedManipulator.get(), true);
    store->m_savedManipulator->setViewpoint(store->m_savedViewpoint, 0.0);
}

// Only the pointer of hubName is kept, so the string must outlive the tool; the two subclasses
// pass literals.
FollowPathTool::FollowPathTool(const char* key, const char* hubName, const char* tip, const char* icon, bool reverse)
    : FlyTool(key, hubName, hubName, "路径", icon), m_hubName(hubName), m_reverse(reverse)
{
    Q_UNUSED(tip);
}

osg::ref_ptr<osg::AnimationPath> FollowPathTool::createPathAnimation(const osg::Vec3dArray& points) const
{
    // The namespace qualifier selects the free function; the bare name would find this member
    // first.
    return flythrough::createPathAnimation(points, mapSrs(), m_heightOffset, m_pitchOffset, m_speed, m_reverse);
}

void FollowPathTool::Active()
{
    osgCmd(m_hubName);
    setStatbarTip(QString::fromUtf8(m_hubName) +
                  QStringLiteral("：鼠标点击后，按住shift+0进行加速，shift+9减速，键盘上下左右分别控制高度和俯仰角"));
    m_showPath = true;
    if (CityLayout::Bezier3Curve* curve = CXPathManager::Instance()->GetCurrentCurve())
        curve->show(true);
    else
        m_flying = false;
}

void FollowPathTool::Deactive()
{
    CXPathManager* store = CXPathManager::Instance();
    if (!m_reverse) {
        m_showPath = false;
        if (CityLayout::Bezier3Curve* curve = store->GetCurrentCurve())
            curve->show(false);
    }
    restoreSavedCamera();
    emit isrun(false);
}

// Builds the path anew from the present offsets. Each call installs a fresh PathFlight that has
// not started, so the flight begins again at its first key.
void FollowPathTool::fly()
{
    CityLayout::Bezier3Curve* curve = CXPathManager::Instance()->GetCurrentCurve();
    osgViewer::View* view = mainView();
    if (!curve || !view)
        return;
    const osg::ref_ptr<osg::Vec3dArray> samples = curve->computeCurvePoints();
    osg::ref_ptr<osgGA::AnimationPathManipulator> manipulator = new PathFlight(createPathAnimation(*samples).get());
    view->setCameraManipulator(manipulator.get(), true);
}

void FollowPathTool::InitInstance()
{
    if (!m_reverse)
        m_showPath = true;
    CXPathManager* store = CXPathManager::Instance();
    if (!store->GetCurrentCurve()) {
        m_flying = false;
        return;
    }
    m_flying = true;
    store->ClearTarget();
    osgViewer::View* view = mainView();
    // Saves only while the store holds no manipulator, so a later flight keeps the view from
    // before the first one.
    if (!store->m_savedManipulator.valid() && view) {
        // Only an earth manipulator is saved: the car, craft or an earlier
        // flight's manipulator would not give the globe view back.
        if (auto* earthManip = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator())) {
            store->m_savedManipulator = earthManip;
            store->m_savedViewpoint = earthManip->getViewpoint();
        }
    }
    fly();
}

bool FollowPathTool::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    CityLayout::Bezier3Curve* curve = CXPathManager::Instance()->GetCurrentCurve();
    if ((!m_reverse && !m_flying) || !curve)
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN) {
        bool changed = true;
        switch (ea.getKey()) {
        case osgGA::GUIEventAdapter::KEY_Down:
            // At 10 the key lowers the height to 5; at 5 it changes nothing, and the flight is not
            // restarted.
            changed = m_heightOffset > 5.0;
            if (changed)
                m_heightOffset -= 5.0;
            break;
        case osgGA::GUIEventAdapter::KEY_Up: m_heightOffset += 5.0; break;
        case osgGA::GUIEventAdapter::KEY_Left: m_pitchOffset -= 5.0; break;
        case osgGA::GUIEventAdapter::KEY_Right: m_pitchOffset += 5.0; break;
        default: changed = false;
        }
        if (changed)
            fly();
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE &&
               ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
        m_showPath = !m_showPath;
        curve->show(m_showPath);
    }
    // Key and button events are left unclaimed, even when they were used here.
    return false;
}

ViewFollowPath::ViewFollowPath()
    : FollowPathTool("737 P_ViewFollowPath", "沿路径飞行", "沿路径飞行", "viewFollowPath.png", false)
{
}

ViewFollowReversePath::ViewFollowReversePath()
    : FollowPathTool("738 P_ViewFollowReversePath", "沿路径反向飞行", "沿路径反向飞行", "viewFollowReversePath.png", true)
{
}

CXPathStopHandler::CXPathStopHandler() : FlyTool("739 P_PathStop", "结束飞行", "结束飞行", "路径", "pathStopHandle.png")
{
}

void CXPathStopHandler::Active()
{
    osgCmd("结束飞行");
    setStatbarTip(QStringLiteral("结束飞行：结束飞行模式"));
    if (CityLayout::Bezier3Curve* curve = CXPathManager::Instance()->GetCurrentCurve())
        curve->show(false);
}

// The curve is hidden by Active and Deactive; this step returns the camera.
void CXPathStopHandler::InitInstance()
{
    CXPathManager::Instance()->ClearTarget();
    restoreSavedCamera();
}

void CXPathStopHandler::Deactive()
{
    emit isrun(false);
    if (CityLayout::Bezier3Curve* curve = CXPathManager::Instance()->GetCurrentCurve())
        curve->show(false);
}

} // namespace flythrough
