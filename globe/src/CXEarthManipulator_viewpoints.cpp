// CXEarthManipulator: viewpoints, timed transitions, establishing the scene
// and its home, and following a tethered node.
#include "ManipulatorMath.h"

#include <globe/CXEarthManipulator.h>

#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Transform>

#include <cmath>
#include <deque>

using namespace manipulatormath;

namespace {

// The ellipsoid is copied: the map's belongs to its spatial reference.
bool carriesFrame(osg::Node* node, osg::ref_ptr<const osg::EllipsoidModel>& ellipsoid)
{
    // A node can carry a frame and still have no ellipsoid, such as a projected map. The result is
    // then true with a null ellipsoid, and the scene is treated as flat.
    const osg::EllipsoidModel* model = nullptr;
    if (auto* csn = dynamic_cast<osg::CoordinateSystemNode*>(node))
        model = csn->getEllipsoidModel();
    else if (auto* map = dynamic_cast<earth::MapNode*>(node))
        model = map->isGeocentric() && map->getMapSRS() ? map->getMapSRS()->getEllipsoid() : nullptr;
    else
        return false;
    ellipsoid = model ? new osg::EllipsoidModel(model->getRadiusEquator(), model->getRadiusPolar()) : nullptr;
    return true;
}

// First the node and its ancestors, upwards; then the top-most one below it.
// Only nodes shown to traversal mask 1 count.
osg::Node* findFrameNode(osg::Node* node, osg::ref_ptr<const osg::EllipsoidModel>& ellipsoid)
{
    // The climb follows the first parent at each level, so a node shared by several parents is
    // looked at along one path.
    for (osg::Node* n = node; n; n = n->getNumParents() ? n->getParent(0) : nullptr)
        if ((n->getNodeMask() & 1) && carriesFrame(n, ellipsoid))
            return n;
    std::deque<osg::Node*> queue{node};
    while (!queue.empty()) {
        osg::Node* n = queue.front();
        queue.pop_front();
        // Skipping a hidden node also drops everything below it, as its children never enter the
        // queue.
        if (!(n->getNodeMask() & 1))
            continue;
        if (n != node && carriesFrame(n, ellipsoid))
            return n;
        if (osg::Group* g = n->asGroup())
            for (unsigned i = 0; i < g->getNumChildren(); ++i)
                queue.push_back(g->getChild(i));
    }
    ellipsoid = nullptr;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- viewpoints
void CXEarthManipulator::setViewpoint(const CXViewport& vp, double durationS)
{
    // Without a scene the request is only stored, a later one replacing an earlier one;
    // established() applies it once a scene is there.
    if (!established()) {
        m_pendingViewpoint = vp;
        m_pendingDurationS = durationS;
        m_hasPendingViewpoint = true;
        return;
    }
    if (durationS > 0.0) {
        m_startViewpoint = getViewpoint();
        m_deltaHeading = vp.getHeading() - m_startViewpoint.getHeading();
        // Takes the shorter way round: from 350 to 10 degrees the difference is -340, which
        // becomes +20.
        while (m_deltaHeading > 180.0)
            m_deltaHeading -= 360.0;
        while (m_deltaHeading < -180.0)
            m_deltaHeading += 360.0;
        m_deltaPitch = vp.getPitch() - m_startViewpoint.getPitch();
        m_deltaRange = vp.getRange() - m_startViewpoint.getRange();
        m_deltaFocalPoint = vp.getFocalPoint() - m_startViewpoint.getFocalPoint();

        // Height of the eye above its focal point: range 1000 at pitch -30 degrees gives 500. h1
        // is the same for the target.
        const double h0 = m_startViewpoint.getRange() * std::sin(osg::DegreesToRadians(-m_startViewpoint.getPitch()));
        const double h1 = vp.getRange() * std::sin(osg::DegreesToRadians(-vp.getPitch()));
        const double de = m_deltaFocalPoint.length();
        m_arcHeight = 0.0;
        // The flight rises by however much the distance between the focal points exceeds the
        // change in height. Focal points 100000 apart with both eyes at 1000 give an arc of
        // 100000; a mostly vertical move gets none.
        if (m_settings->getArcViewpointTransitions())
            m_arcHeight = std::max(de - std::fabs(h1 - h0), 0.0);
        if (m_arcHeight > 0.0) {
            const double apex = 2.0 * (h0 + h1) + m_arcHeight;
            // One value for the climb and one, with its sign turned, for the descent. In that
            // example the apex is 104000 and the values are about +0.013 and -0.013.
            m_setViewpointAccel = std::log10(std::fabs(apex - h0) / 100000.0);
            m_setViewpointAccel2 = -std::log10(std::fabs(apex - h1) / 100000.0);
        } else {
            const double q = (h1 - h0) / 100000.0;
            // Signed logarithm of the height change, then cut to zero below 1. A rise of 500000
            // gives 0.7 and so 0; a rise of 10000000 gives 2, and the same descent -2.
            m_setViewpointAccel = std::fabs(q) <= 1.0 ? 0.0 : q > 0.0 ? std::log10(q) : -std::log10(-q);
            if (std::fabs(m_setViewpointAccel) < 1.0)
                m_setViewpointAccel = 0.0;
        }
        m_timeSetViewpoint = now();
        m_setViewpointDurationS = durationS;
        m_settingViewpoint = true;
        // A motion task still running would move the camera against the transition, so it is
        // dropped.
        m_task->_type = Task::TASK_NONE;
        recalculateCenter();
        return;
    }

    const double pitch = osg::DegreesToRadians(
        osg::clampBetween(vp.getPitch(), m_settings->getMinPitch(), m_settings->getMaxPitch()));
    const double azimuth = normalizeAzimuth(osg::DegreesToRadians(vp.getHeading()));
    // The focal point comes first, since the up vector and m_centerRotation below are derived from
    // it.
    setCenter(vp.getFocalPoint());
    setDistance(vp.getRange());
    m_previousUp = upOf(m_centerLocalToWorld);
    m_centerRotation = getRotation(m_center).getRotate().inverse();
    const osg::Quat azimuthQ(azimuth, osg::Vec3d(0, 0, 1));
    // At pitch -90 degrees this angle is zero, so the camera looks straight down; pitch -30 gives
    // -60 degrees, and the inverse on the next line tilts the view up by 60.
    const osg::Quat pitchQ(-pitch - osg::PI_2, osg::Vec3d(1, 0, 0));
    m_rotation = osg::Matrixd::inverse(osg::Matrixd(azimuthQ * pitchQ)).getRotate();
    recalculateCenter();
}

// Advances a running transition by blending from the stored start with the stored differences, not
// from the current camera, so what setViewpoint() clamps or moves to the surface on one step does
// not build up.
void CXEarthManipulator::updateSetViewpoint()
{
    const double t = (m_timeNow - m_timeSetViewpoint) / m_setViewpointDurationS;
    double tp = t;
    // Ends on exactly 1 however late the frame comes, so the target is reached without overshoot.
    if (t >= 1.0) {
        tp = 1.0;
        m_settingViewpoint = false;
    } else if (m_arcHeight > 0.0) {
        // Each half is stretched to 0..1, shaped with its own acceleration and put back, so the
        // halves meet at 0.5, the top of the arc.
        if (tp <= 0.5)
            tp = 0.5 * accelerationInterp(2.0 * tp, m_setViewpointAccel);
        else
            tp = 0.5 + 0.5 * accelerationInterp(2.0 * (tp - 0.5), m_setViewpointAccel2);
        tp = smoothStep(smoothStep(tp));
    } else if (t > 0.0) {
        tp = smoothStep(accelerationInterp(tp, m_setViewpointAccel));
    }
    // The sine term is zero at both ends and adds the full arc height halfway: from range 1000 to
    // 3000 with an arc of 5000, the middle is at 7000.
    const CXViewport vp(m_startViewpoint.getFocalPoint() + m_deltaFocalPoint * tp,
                        m_startViewpoint.getHeading() + m_deltaHeading * tp,
                        m_startViewpoint.getPitch() + m_deltaPitch * tp,
                        m_startViewpoint.getRange() + m_deltaRange * tp + std::sin(osg::PI * tp) * m_arcHeight);
    // A duration of zero takes the immediate branch; any other value would start a new transition
    // from here.
    setViewpoint(vp, 0.0);
}

CXViewport CXEarthManipulator::getViewpoint() const
{
    double azimuth, pitch;
    getLocalEulerAngles(&azimuth, &pitch);
    return CXViewport(m_center, osg::RadiansToDegrees(azimuth), osg::RadiansToDegrees(pitch), m_distance);
}

void CXEarthManipulator::setHomeViewpoint(const CXViewport& vp, double durationS)
{
    m_homeViewpoint = vp;
    m_homeDurationS = durationS;
}

// Does nothing until a home viewpoint is set, either by a caller or by established().
void CXEarthManipulator::home(double)
{
    if (m_homeViewpoint.isSet())
        setViewpoint(m_homeViewpoint.get(), m_homeDurationS);
}

void CXEarthManipulator::home(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter& aa)
{
    home(0.0);
    aa.requestRedraw();
}

// Places the eye 3.5 radii from the centre along -y and stores it as the base class's home
// position. home() does not read that; it uses m_homeViewpoint.
void CXEarthManipulator::computeHomePosition(const osg::Camera*, bool)
{
    osg::ref_ptr<osg::Node> node;
    if (!m_node.lock(node))
        return;
    const osg::BoundingSphere bs = node->getBound();
    const osg::Vec3f c(bs.center());
    const float r = static_cast<float>(bs.radius());
    setHomePosition(c + osg::Vec3f(0.0f, -3.5f * r, 0.0001f * r), c, osg::Vec3d(0, 0, 1), _autoComputeHomePosition);
}

// ---------------------------------------------------------------- the scene
bool CXEarthManipulator::nodeAlive() const
{
    osg::ref_ptr<osg::Node> node;
    return m_node.lock(node);
}

// The manipulator only observes the scene, so the pointer returned holds no reference and is good
// only while the scene's owner keeps the node.
osg::Node* CXEarthManipulator::getNode()
{
    osg::ref_ptr<osg::Node> node;
    return m_node.lock(node) ? node.get() : nullptr;
}

const osg::Node* CXEarthManipulator::getNode() const
{
    osg::ref_ptr<osg::Node> node;
    return m_node.lock(node) ? node.get() : nullptr;
}

// Ties the manipulator to the scene once, finding the frame node, the ellipsoid and a home, then
// going to the first viewpoint. Later calls only report whether the scene still lives.
bool CXEarthManipulator::established()
{
    if (!m_needsEstablish)
        return nodeAlive();
    // Cleared before the work starts because setViewpoint() below calls back into this method,
    // which must then return at once instead of establishing again.
    m_needsEstablish = false;
    osg::ref_ptr<osg::Node> csn;
    osg::NodePath path;
    const bool needed = !m_csn.lock(csn) || !m_csnObserverPath.getNodePath(path) || path.empty();
    if (needed && nodeAlive()) {
        osg::ref_ptr<osg::Node> node;
        if (!m_node.lock(node)) {
            m_needsEstablish = true;
            return false;
        }
        osg::ref_ptr<const osg::EllipsoidModel> ellipsoid;
        osg::Node* found = findFrameNode(node.get(), ellipsoid);
        m_ellipsoid = ellipsoid;
        if (found) {
            m_csn = found;
            // From here on the frame node is the scene, which may be an ancestor or a descendant
            // of the node given to setNode(). Picking and bounds use it.
            m_node = found;
            const osg::NodePathList paths = found->getParentalNodePaths();
            m_csnObserverPath.setNodePath(paths.empty() ? osg::NodePath{found} : paths.front());
            // Needs m_ellipsoid from above: the focal point may have been set while its frame
            // could not be computed.
            if (m_ellipsoid.valid())
                m_centerLocalToWorld = localFrame(m_center);
        } else {
            node->dirtyBound();
        }
        if (!m_homeViewpoint.isSet()) {
            osg::ref_ptr<osg::Node> scene;
            m_node.lock(scene);
            const osg::BoundingSphere bs = scene->getBound();
            // A viewpoint requested before the scene existed also becomes the home. The flag is
            // cleared, so the move below goes through the home viewpoint with the same duration.
            if (m_hasPendingViewpoint) {
                setHomeViewpoint(m_pendingViewpoint, m_pendingDurationS);
                m_hasPendingViewpoint = false;
            } else if (m_ellipsoid.valid()) {
                setHomeViewpoint(CXViewport(osg::Vec3d(-90.0, 0.0, 0.0), 0.0, -89.0,
                                            3.0 * m_ellipsoid->getRadiusEquator()),
                                 0.0);
            } else {
                setHomeViewpoint(CXViewport(bs.center(), 0.0, -89.9, 2.0 * bs.radius()), 0.0);
            }
        }
        if (m_hasPendingViewpoint)
            setViewpoint(m_pendingViewpoint, m_pendingDurationS);
        else
            setViewpoint(m_homeViewpoint.get(), m_homeDurationS);
        m_hasPendingViewpoint = false;
    }
    m_needsEstablish = false;
    return nodeAlive();
}

void CXEarthManipulator::setNode(osg::Node* node)
{
    if (node && nodeAlive())
        return; // the scene is replaced only after setting null first
    m_node = node;
    m_csn = nullptr;
    m_ellipsoid = nullptr;
    // setCenter() leaves the frame alone without an ellipsoid, so a flat scene would otherwise
    // inherit the frame of an earlier globe.
    m_centerLocalToWorld.makeIdentity();
    osg::ref_ptr<osg::Camera> camera;
    osg::ref_ptr<CameraPostUpdateCallback> callback;
    if (m_viewCamera.lock(camera) && m_cameraUpdateCallback.lock(callback)) {
        camera->removeUpdateCallback(callback.get());
        m_cameraUpdateCallback = nullptr;
    }
    // With no camera remembered, the next updateCamera() treats its camera as new and attaches the
    // tether callback again if one is needed.
    m_viewCamera = nullptr;
    m_csnObserverPath.clearNodePath();
    reinitialize();
    established();
}

// ---------------------------------------------------------------- tethering
void CXEarthManipulator::setTetherNode(osg::Node* node)
{
    osg::ref_ptr<osg::Node> current;
    m_tetherNode.lock(current);
    if (node != current.get()) {
        m_offsetX = m_offsetY = 0.0;
        if (node) {
            m_tetherTransform = nullptr;
            // Follows the chain of single children and keeps the lowest transform on it, stopping
            // where the graph branches or ends.
            for (osg::Node* n = node; n && n->asGroup();) {
                osg::Group* g = n->asGroup();
                if (osg::Transform* t = g->asTransform())
                    m_tetherTransform = t;
                n = g->getNumChildren() == 1 ? g->getChild(0) : nullptr;
            }
            osg::ref_ptr<osg::Transform> transform;
            if (m_tetherTransform.lock(transform)) {
                // The children's bounds are in the transform's own coordinates, so the centre can
                // be carried to the world with its matrix on each update.
                osg::BoundingSphere bs;
                for (unsigned i = 0; i < transform->getNumChildren(); ++i)
                    bs.expandBy(transform->getChild(i)->getBound());
                m_tetherLocalCenter = bs.center();
            } else {
                m_tetherLocalCenter.set(0, 0, 0);
            }
        } else {
            // back to free motion: not looking above -10 degrees, the focal
            // point on the scene along the view axis
            double pitch;
            getLocalEulerAngles(nullptr, &pitch);
            const double limit = osg::DegreesToRadians(-10.0);
            // From a pitch of +5 degrees this turns by -15, which ends at -10.
            if (pitch > limit)
                rotate(0.0, -(pitch - limit));
            // The eye is taken before the focal point slides along the view axis; the distance is
            // then measured anew from it, so the eye stays where it was, within the distance
            // limits.
            const osg::Vec3d eye = getMatrix().getTrans();
            const osg::Matrixd frame(m_rotation * m_centerRotation);
            recalculateCenter(frame);
            setDistance((eye - m_center).length());
        }
    }
    m_tetherNode = node;
}

osg::Node* CXEarthManipulator::getTetherNode() const
{
    osg::ref_ptr<osg::Node> node;
    return m_tetherNode.lock(node) ? node.get() : nullptr;
}

void CXEarthManipulator::postUpdate()
{
    updateTether();
}

void CXEarthManipulator::updateTether()
{
    osg::ref_ptr<osg::Node> tether;
    if (!m_tetherNode.lock(tether))
        return;
    osg::Matrixd L;
    osg::ref_ptr<osg::Transform> transform;
    if (m_tetherTransform.lock(transform)) {
        const osg::NodePathList paths = transform->getParentalNodePaths();
        if (paths.empty())
            return;
        // The true leaves out the matrices of cameras on the path, which would otherwise mix a
        // view transform into the node's position.
        L = osg::computeLocalToWorld(paths.front(), true);
        setCenter(m_tetherLocalCenter * L);
    } else {
        const osg::NodePathList paths = tether->getParentalNodePaths();
        if (paths.empty())
            return;
        L = osg::computeLocalToWorld(paths.front(), true);
        setCenter(L.getTrans());
    }
    // Keeps pan() from turning by all of the node's travel once the tether is released.
    m_previousUp = upOf(m_centerLocalToWorld);
    // Bringing the columns to unit length takes a uniform scale out before a rotation is read from
    // the matrix: for a factor of 2 each column has length 2 and is multiplied by 0.5.
    const double sx = 1.0 / std::sqrt(L(0, 0) * L(0, 0) + L(1, 0) * L(1, 0) + L(2, 0) * L(2, 0));
    const double sy = 1.0 / std::sqrt(L(0, 1) * L(0, 1) + L(1, 1) * L(1, 1) + L(2, 1) * L(2, 1));
    const double sz = 1.0 / std::sqrt(L(0, 2) * L(0, 2) + L(1, 2) * L(1, 2) + L(2, 2) * L(2, 2));
    L = L * osg::Matrixd::scale(sx, sy, sz);
    // The modes differ in how much of the node's attitude the camera follows: none, with north
    // kept upwards; all of it, roll and pitch included; or only its turn about the local vertical.
    switch (m_settings->getTetherMode()) {
    case TETHER_CENTER:
        m_centerRotation = makeCenterRotation(m_center);
        break;
    case TETHER_CENTER_AND_ROTATION:
        m_centerRotation = L.getRotate();
        break;
    case TETHER_CENTER_AND_HEADING: {
        const osg::Matrixd M = L * osg::Matrixd::inverse(m_centerLocalToWorld);
        // Clockwise angle of the node's x axis in the local frame. A node turned 90 degrees
        // anticlockwise has M(0, 0) = 0 and M(0, 1) = 1, so the heading is -90 and the rotation
        // below is +90 about up.
        const double heading = std::atan2(-M(0, 1), M(0, 0));
        m_centerRotation = osg::Quat(-heading, osg::Vec3d(0, 0, 1)) * m_centerLocalToWorld.getRotate();
        break;
    }
    }
}

void CXEarthManipulator::CameraPostUpdateCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    osg::ref_ptr<CXEarthManipulator> m;
    // The camera may outlive the manipulator, so the callback only observes it and does nothing
    // once it is gone.
    if (_m.lock(m))
        m->postUpdate();
    // Has to run in either case: it passes the visitor on to nested callbacks and the camera's
    // children, whose updates would otherwise stop.
    traverse(node, nv);
}
