#include <globe/CXEarthManipulator.h>

#include <osgDB/DatabasePager>
#include <osgViewer/View>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
using GEA = osgGA::GUIEventAdapter;

double wrap180(double a)
{
    a = std::fmod(a + 180.0, 360.0);
    if (a < 0)
        a += 360.0;
    return a - 180.0;
}
} // namespace

// ---------------------------------------------------------------- Settings
CXEarthManipulator::Settings::Settings()
    : m_minDistance(1.0), m_maxDistance(DBL_MAX), m_minPitch(-89.9), m_maxPitch(-1.0), m_ortho(false)
{
}

CXEarthManipulator::Settings::Settings(const Settings& rhs)
    : CXRevisioned<osg::Referenced>(rhs), m_minDistance(rhs.m_minDistance), m_maxDistance(rhs.m_maxDistance),
      m_minPitch(rhs.m_minPitch), m_maxPitch(rhs.m_maxPitch), m_ortho(rhs.m_ortho)
{
}

void CXEarthManipulator::Settings::setMinMaxDistance(double minDistance, double maxDistance)
{
    m_minDistance = minDistance;
    m_maxDistance = maxDistance;
    markDirty();
}

void CXEarthManipulator::Settings::setMinMaxPitch(double minPitch, double maxPitch)
{
    m_minPitch = minPitch;
    m_maxPitch = maxPitch;
    markDirty();
}

void CXEarthManipulator::Settings::setOrthographic(bool value)
{
    m_ortho = value;
    markDirty();
}

void CXEarthManipulator::CameraPostUpdateCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    osg::ref_ptr<CXEarthManipulator> m;
    if (m_manipulator.lock(m))
        m->postUpdate();
    traverse(node, nv);
}

// ------------------------------------------------------ CXEarthManipulator
CXEarthManipulator::CXEarthManipulator()
    : m_settings(new Settings()), m_appliedRevision(0), m_homeDuration(0.0), m_wasOrtho(false), m_centre(0, 0, 0),
      m_heading(0.0), m_pitch(-45.0), m_distance(100.0), m_pitchMin(-89.9), m_pitchMax(-1.0), m_pendingDuration(0.0), m_flying(false), m_flyStart(-1.0),
      m_flyDuration(0.0), m_lastX(0.0f), m_lastY(0.0f), m_pagingPaused(false)
{
}

CXEarthManipulator::~CXEarthManipulator() = default;

void CXEarthManipulator::applySettings(Settings* settings)
{
    if (settings)
        m_settings = settings;
    clampState();
}

void CXEarthManipulator::clampState()
{
    m_distance = std::min(m_settings->getMaxDistance(), std::max(m_settings->getMinDistance(), m_distance));
    m_pitch = std::min(m_pitchMax, std::max(m_pitchMin, m_pitch));
    m_heading = wrap180(m_heading);
}

void CXEarthManipulator::setTourismMode(TourismMode mode)
{
    if (mode == TOURISM_UNDERGROUND) {
        m_settings->setMinMaxDistance(-15.0, DBL_MAX);
        m_pitchMin = -180.0;
        m_pitchMax = 180.0;
    } else if (mode == TOURISM_UPGROUND) {
        m_settings->setMinMaxDistance(1.0, DBL_MAX);
        m_pitchMin = -89.9;
        m_pitchMax = -1.0;
    }
}

CXViewport CXEarthManipulator::getViewpoint() const
{
    return CXViewport(m_centre, m_heading, m_pitch, m_distance);
}

void CXEarthManipulator::setViewpoint(const CXViewport& vp, double duration)
{
    if (!m_node.valid()) {
        m_pending = vp;
        m_pendingDuration = duration;
        return;
    }
    if (duration > 0.0) {
        m_from = getViewpoint();
        m_to = vp;
        m_flyDuration = duration;
        m_flyStart = -1.0;
        m_flying = true;
        return;
    }
    m_flying = false;
    m_centre = vp.getFocalPoint();
    m_distance = vp.getRange();
    m_pitch = vp.getPitch();
    m_heading = vp.getHeading();
    clampState();
}

void CXEarthManipulator::setHomeViewpoint(const CXViewport& vp, double duration)
{
    m_homeViewpoint = vp;
    m_homeDuration = duration;
}

void CXEarthManipulator::changeManipulatorState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pagingPaused = !m_pagingPaused;
}

bool CXEarthManipulator::isPagingPaused() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pagingPaused;
}

void CXEarthManipulator::setNode(osg::Node* node)
{
    m_node = node;
    if (node && !m_homeViewpoint.isSet()) {
        const osg::BoundingSphere bs = node->getBound();
        if (bs.valid())
            setHomeViewpoint(CXViewport(bs.center(), 0.0, -45.0, bs.radius() * 3.0), 0.0);
    }
    if (node && m_pending.isSet()) {
        const CXViewport vp = m_pending.get();
        m_pending.unset();
        setViewpoint(vp, m_pendingDuration);
    }
}

osg::Matrixd CXEarthManipulator::getMatrix() const
{
    const double h = osg::DegreesToRadians(m_heading), p = osg::DegreesToRadians(m_pitch);
    const osg::Vec3d look(std::sin(h) * std::cos(p), std::cos(h) * std::cos(p), std::sin(p));
    const osg::Vec3d up(-std::sin(h) * std::sin(p), -std::cos(h) * std::sin(p), std::cos(p));
    return osg::Matrixd::inverse(osg::Matrixd::lookAt(m_centre - look * m_distance, m_centre, up));
}

osg::Matrixd CXEarthManipulator::getInverseMatrix() const
{
    return osg::Matrixd::inverse(getMatrix());
}

void CXEarthManipulator::setByMatrix(const osg::Matrixd& matrix)
{
    const osg::Vec3d eye = matrix.getTrans();
    osg::Vec3d look = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), matrix);
    look.normalize();
    m_centre = eye + look * m_distance;
    m_pitch = osg::RadiansToDegrees(std::asin(std::max(-1.0, std::min(1.0, look.z()))));
    m_heading = osg::RadiansToDegrees(std::atan2(look.x(), look.y()));
    clampState();
}

void CXEarthManipulator::setByInverseMatrix(const osg::Matrixd& matrix)
{
    setByMatrix(osg::Matrixd::inverse(matrix));
}

void CXEarthManipulator::home(double)
{
    if (m_homeViewpoint.isSet())
        setViewpoint(m_homeViewpoint.get(), m_homeDuration);
}

void CXEarthManipulator::home(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter& aa)
{
    home(0.0);
    aa.requestRedraw();
}

void CXEarthManipulator::init(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pagingPaused = false;
}

void CXEarthManipulator::pausePager(osgGA::GUIActionAdapter& aa, bool pause)
{
    if (!isPagingPaused())
        return;
    if (osgViewer::View* view = dynamic_cast<osgViewer::View*>(&aa))
        if (osgDB::DatabasePager* pager = view->getDatabasePager())
            pager->setAcceptNewDatabaseRequests(!pause);
}

void CXEarthManipulator::updateCamera(osg::Camera* camera)
{
    if (!camera)
        return;
    const bool ortho = m_settings->getOrthographic();
    if (ortho) {
        if (!m_savedNearFar.isSet())
            m_savedNearFar = camera->getComputeNearFarMode();
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        const double half = m_distance * std::tan(osg::DegreesToRadians(15.0));
        const osg::Viewport* vp = camera->getViewport();
        const double aspect = vp && vp->height() > 0 ? vp->width() / vp->height() : 1.0;
        camera->setProjectionMatrixAsOrtho(-half * aspect, half * aspect, -half, half, -m_distance * 10.0, m_distance * 10.0);
    } else {
        if (m_savedNearFar.isSet()) {
            camera->setComputeNearFarMode(m_savedNearFar.get());
            m_savedNearFar.unset();
        }
        if (m_wasOrtho || m_settings->isOutOfSync(m_appliedRevision)) {
            const osg::Viewport* vp = camera->getViewport();
            const double aspect = vp && vp->height() > 0 ? vp->width() / vp->height() : 1.0;
            camera->setProjectionMatrixAsPerspective(30.0, aspect, 1.0, 1000.0);
        }
    }
    m_wasOrtho = ortho;
    m_settings->syncRevision(m_appliedRevision);
}

bool CXEarthManipulator::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    switch (ea.getEventType()) {
    case GEA::FRAME: {
        if (m_flying) {
            if (m_flyStart < 0.0)
                m_flyStart = ea.getTime();
            const double t = std::min(1.0, (ea.getTime() - m_flyStart) / m_flyDuration);
            const double s = t * t * (3.0 - 2.0 * t);
            m_centre = m_from.getFocalPoint() + (m_to.getFocalPoint() - m_from.getFocalPoint()) * s;
            m_distance = m_from.getRange() + (m_to.getRange() - m_from.getRange()) * s;
            m_pitch = m_from.getPitch() + (m_to.getPitch() - m_from.getPitch()) * s;
            m_heading = m_from.getHeading() + wrap180(m_to.getHeading() - m_from.getHeading()) * s;
            clampState();
            if (t >= 1.0)
                m_flying = false;
            aa.requestRedraw();
        }
        if (osgViewer::View* view = dynamic_cast<osgViewer::View*>(&aa))
            updateCamera(view->getCamera());
        return false;
    }
    case GEA::PUSH:
        m_lastX = ea.getXnormalized();
        m_lastY = ea.getYnormalized();
        m_flying = false;
        pausePager(aa, true);
        return false;
    case GEA::RELEASE:
        pausePager(aa, false);
        return false;
    case GEA::DRAG: {
        const double dx = ea.getXnormalized() - m_lastX, dy = ea.getYnormalized() - m_lastY;
        m_lastX = ea.getXnormalized();
        m_lastY = ea.getYnormalized();
        const unsigned buttons = ea.getButtonMask();
        if (buttons & GEA::LEFT_MOUSE_BUTTON) {
            // pan in the ground plane, against the drag
            const double h = osg::DegreesToRadians(m_heading);
            const osg::Vec3d right(std::cos(h), -std::sin(h), 0), forward(std::sin(h), std::cos(h), 0);
            m_centre -= (right * dx + forward * dy) * m_distance * 0.5;
        } else if (buttons & GEA::MIDDLE_MOUSE_BUTTON) {
            m_heading -= dx * 90.0;
            m_pitch += dy * 45.0;
        } else if (buttons & GEA::RIGHT_MOUSE_BUTTON) {
            m_distance *= 1.0 + dy;
        }
        clampState();
        aa.requestRedraw();
        return true;
    }
    case GEA::SCROLL:
        pausePager(aa, true);
        m_distance *= ea.getScrollingMotion() == GEA::SCROLL_UP ? 0.8 : 1.25;
        clampState();
        pausePager(aa, false);
        aa.requestRedraw();
        return true;
    case GEA::KEYDOWN:
        if (ea.getKey() == GEA::KEY_Space) {
            home(ea.getTime());
            return true;
        }
        return false;
    default:
        return false;
    }
}
