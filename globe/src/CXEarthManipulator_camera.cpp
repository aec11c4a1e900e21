// CXEarthManipulator: the camera model (focal point, rotations, distance),
// taking matrices over, the motions, picking and the camera's projection.
#include "ManipulatorMath.h"

#include <globe/CXEarthManipulator.h>

#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <algorithm>
#include <cmath>

using namespace manipulatormath;

namespace {

// osg multiplies row vectors from the left, so the rows of a rotation matrix are the images of its
// axes: row 0 is where local x ends up, row 1 where local y does.
osg::Vec3d sideOf(const osg::Matrixd& m) { return rowOf(m, 0); }
osg::Vec3d frontOf(const osg::Matrixd& m) { return rowOf(m, 1); }

// Where two spheres meet: the circle's centre and radius; false when apart.
bool sphereCircle(const osg::Vec3d& p0, double r0, const osg::Vec3d& p1, double r1, osg::Vec3d& centre, double& radius)
{
    // Fails both when the spheres lie apart and when one is wholly inside the other.
    const double d = (p1 - p0).length();
    if (d > r0 + r1 || d < std::fabs(r0 - r1))
        return false;
    // Spheres that practically coincide would divide by a d near zero below, so the whole first
    // sphere stands in for the circle.
    if (std::fabs(d) < 1e-6 && std::fabs(r0 - r1) < 1e-6) {
        centre = p0;
        radius = r0;
        return true;
    }
    // Distance from p0 along the line of centres to the circle's plane. With r0 = r1 = 5 and d =
    // 6, a is 3 and the radius is sqrt(25 - 9) = 4. The max() keeps rounding from handing sqrt a
    // negative number when the spheres just touch.
    const double a = (r0 * r0 - r1 * r1 + d * d) / (2.0 * d);
    osg::Vec3d dir = p1 - p0;
    dir.normalize();
    centre = p0 + dir * a;
    radius = std::sqrt(std::max(0.0, r0 * r0 - a * a));
    return true;
}

} // namespace

// ---------------------------------------------------------------- frames
osg::Matrixd CXEarthManipulator::localFrame(const osg::Vec3d& point) const
{
    // Stays the identity when there is no ellipsoid, so a flat scene uses its world axes as the
    // local frame everywhere.
    osg::Matrixd frame;
    if (m_ellipsoid.valid()) {
        double lat, lon, height;
        m_ellipsoid->convertXYZToLatLongHeight(point.x(), point.y(), point.z(), lat, lon, height);
        m_ellipsoid->computeLocalToWorldTransformFromLatLongHeight(lat, lon, height, frame);
    }
    return frame;
}

// Moves the point along its own latitude and longitude to the reference's height above the
// ellipsoid. On a flat scene the point is left as it is.
void CXEarthManipulator::keepHeight(osg::Vec3d& point, const osg::Vec3d& reference) const
{
    if (!m_ellipsoid.valid())
        return;
    double lat, lon, height, refLat, refLon, refHeight;
    m_ellipsoid->convertXYZToLatLongHeight(reference.x(), reference.y(), reference.z(), refLat, refLon, refHeight);
    m_ellipsoid->convertXYZToLatLongHeight(point.x(), point.y(), point.z(), lat, lon, height);
    m_ellipsoid->convertLatLongHeightToXYZ(lat, lon, refHeight, point.x(), point.y(), point.z());
}

// ---------------------------------------------------------------- camera model
osg::Matrixd CXEarthManipulator::getMatrix() const
{
    // Read left to right: the eye starts m_distance up the z axis, shifted by the offsets, is
    // turned by m_rotation within the focal point's frame, then by m_centerRotation into the
    // world, and is last moved to the focal point. The setters below solve this product for its
    // parts, so a change of order here must be repeated in them.
    return osg::Matrixd::translate(-m_offsetX, -m_offsetY, m_distance) * osg::Matrixd::rotate(m_rotation) *
           osg::Matrixd::rotate(m_centerRotation) * osg::Matrixd::translate(m_center);
}

osg::Matrixd CXEarthManipulator::getInverseMatrix() const
{
    // The factors of getMatrix() inverted one by one in reverse order; the two must be changed
    // together.
    return osg::Matrixd::translate(-m_center) * osg::Matrixd::rotate(m_centerRotation.inverse()) *
           osg::Matrixd::rotate(m_rotation.inverse()) * osg::Matrixd::translate(m_offsetX, m_offsetY, -m_distance);
}

osgUtil::SceneView::FusionDistanceMode CXEarthManipulator::getFusionDistanceMode() const
{
    return osgUtil::SceneView::USE_FUSION_DISTANCE_VALUE;
}

// The focal point and its local frame change together here, so code that needs
// m_centerLocalToWorld must run after this call. Without an ellipsoid the frame is not touched and
// keeps the identity given by setNode().
void CXEarthManipulator::setCenter(const osg::Vec3d& center)
{
    m_center = center;
    if (m_ellipsoid.valid())
        m_centerLocalToWorld = localFrame(center);
}

void CXEarthManipulator::setDistance(double distance)
{
    // Every distance set in this code passes through this clamp, so the result may differ from the
    // argument; read m_distance afterwards rather than reusing the value passed in.
    m_distance = osg::clampBetween(distance, m_settings->getMinDistance(), m_settings->getMaxDistance());
}

// Builds the world-to-view matrix of a camera looking straight down at the point with north
// upwards.
osg::Matrixd CXEarthManipulator::getRotation(const osg::Vec3d& point) const
{
    const osg::Vec3d look = -upOf(localFrame(point));
    osg::Vec3d reference(0, 0, 1);
    // Over the poles the look direction is parallel to z and the cross product below would vanish,
    // so y takes over as the reference.
    if (std::fabs(std::fabs(reference * look) - 1.0) <= 1e-6)
        reference.set(0, 1, 0);
    const osg::Vec3d side = look ^ reference;
    osg::Vec3d up = side ^ look;
    up.normalize();
    // lookAt(point - look x 1e-6, point, up), with the tiny offset taken at
    // the origin so that it is not lost against the point's magnitude
    return osg::Matrixd::translate(-point) * osg::Matrixd::lookAt(-look * 1e-6, osg::Vec3d(), up);
}

// Inverted because getRotation() leads from world to view, while getMatrix() needs the turn from
// the focal point's frame to the world.
osg::Quat CXEarthManipulator::makeCenterRotation(const osg::Vec3d& point) const
{
    return getRotation(point).getRotate().inverse();
}

// Expresses the camera in the focal point's local frame and reads the angles, in radians, off its
// axes. Pitch is negative when looking down; azimuth runs clockwise from north, so a look along
// (1, 0, 0) gives 90 degrees. Either pointer may be null.
void CXEarthManipulator::getLocalEulerAngles(double* azimuth, double* pitch) const
{
    const osg::Matrixd m = getMatrix() * osg::Matrixd::inverse(m_centerLocalToWorld);
    osg::Vec3d look = -rowOf(m, 2), up = rowOf(m, 1);
    look.normalize();
    up.normalize();
    // Rounding can push the component of a unit vector just past 1, where asin would return NaN.
    if (pitch)
        *pitch = std::asin(osg::clampBetween(look.z(), -1.0, 1.0));
    if (azimuth) {
        double a;
        // Within about 26 degrees of the vertical the horizontal part of the look direction is too
        // short to give a steady heading, so the camera's up vector supplies it. Looking straight
        // down with up pointing east gives atan2(1, 0), 90 degrees. Looking up, that vector points
        // backwards and is negated.
        if (look.z() < -0.9)
            a = std::atan2(up.x(), up.y());
        else if (look.z() > 0.9)
            a = std::atan2(-up.x(), -up.y());
        else
            a = std::atan2(look.x(), look.y());
        *azimuth = normalizeAzimuth(a);
    }
}

void CXEarthManipulator::setByMatrix(const osg::Matrixd& m)
{
    const osg::Vec3d look = -rowOf(m, 2);
    const osg::Vec3d eye(m(3, 0), m(3, 1), m(3, 2));
    m_centerRotation = makeCenterRotation(m_center);
    osg::ref_ptr<osg::Node> node;
    if (!m_node.lock(node)) {
        setCenter(eye + look);
        setDistance(look.length());
        m_rotation = m.getRotate().inverse() * m_centerRotation.inverse();
        return;
    }
    const osg::BoundingSphere bs = node->getBound();
    // Long enough to pass the far side of the bounding sphere: from three radii off the centre, d
    // is four radii.
    const float d = static_cast<float>((eye - bs.center()).length()) + static_cast<float>(bs.radius());
    osg::Vec3d ip;
    if (intersect(eye, eye + look * d, ip)) {
        setCenter(ip);
        m_centerRotation = makeCenterRotation(m_center);
        setDistance((eye - ip).length());
        // Takes the distance and the focal point back out of the matrix, which leaves m_rotation *
        // m_centerRotation. Multiplying by the inverse of the second isolates m_rotation, so
        // m_centerRotation must already belong to the new focal point.
        const osg::Matrixd rotation = osg::Matrixd::translate(0, 0, -m_distance) * m * osg::Matrixd::translate(-m_center);
        m_rotation = rotation.getRotate() * m_centerRotation.inverse();
    } else {
        // The view axis misses the scene, so the vertical through the eye is tried, from above
        // downwards. A hit there gives a camera looking straight down; without one the focal
        // point, distance and m_rotation stay as they were.
        const osg::Vec3d up = upOf(localFrame(eye));
        if (intersect(eye + up * d, eye - up * d, ip)) {
            setCenter(ip);
            m_centerRotation = makeCenterRotation(m_center);
            setDistance((eye - ip).length());
            m_rotation.set(0, 0, 0, 1);
        }
    }
    // pan() measures its turn from m_previousUp, so it must match the new focal point, or the next
    // pan would add the whole jump as a rotation.
    m_previousUp = upOf(m_centerLocalToWorld);
    recalculateRoll();
}

void CXEarthManipulator::setByInverseMatrix(const osg::Matrixd& matrix)
{
    setByMatrix(osg::Matrixd::inverse(matrix));
}

void CXEarthManipulator::setByLookAt(const osg::Vec3d& eye, const osg::Vec3d& center, const osg::Vec3d& up)
{
    // Unlike setByMatrix(), this does nothing at all while no scene is alive.
    osg::ref_ptr<osg::Node> node;
    if (!m_node.lock(node))
        return;
    const osg::Vec3d v = center - eye;
    setDistance(v.length());
    setCenter(center);
    const double length = v.length();
    // Prolongs the line past the given centre by twice the eye's distance from the middle of the
    // scene. With the centre 10 units away and the middle 10 away too, far lies 30 units from the
    // eye.
    const osg::Vec3d far = eye + v * ((length + 2.0 * (eye - node->getBound().center()).length()) / length);
    osg::Vec3d ip;
    // The short segment goes first, so a surface in front of the given centre wins. If both miss,
    // the given centre and its distance stand.
    if (intersect(eye, center, ip) || intersect(eye, far, ip)) {
        setCenter(ip);
        setDistance((ip - eye).length());
    }
    // Has to follow the last setCenter(), because it depends on the final focal point, and the
    // line after it divides this rotation out.
    m_centerRotation = getRotation(m_center).getRotate().inverse();
    m_rotation = osg::Matrixd::lookAt(eye, center, up).getRotate().inverse() * m_centerRotation.inverse();
    m_previousUp = upOf(m_centerLocalToWorld);
    recalculateRoll();
}

bool CXEarthManipulator::recalculateCenter()
{
    return recalculateCenter(m_centerLocalToWorld);
}

// Searches along the frame's up axis both ways and moves the focal point to the nearer surface. If
// neither way hits, the focal point is kept and the result is false. The caller may pass a frame
// whose third axis is the view axis, as setTetherNode() does.
bool CXEarthManipulator::recalculateCenter(const osg::Matrixd& frame)
{
    osg::ref_ptr<osg::Node> node;
    if (!m_node.lock(node))
        return false;
    const float ilen = 0.25f * static_cast<float>(node->getBound().radius());
    const osg::Vec3d u = upOf(frame);
    osg::Vec3d ip1, ip2;
    // Each segment starts a tenth of its length on the other side of the focal point, so a surface
    // the point already lies on is found despite rounding. With a bound of radius 4000, ilen is
    // 1000 and the overlap 100.
    const bool hit1 = intersect(m_center - u * ilen * 0.1, m_center + u * ilen, ip1);
    const bool hit2 = intersect(m_center + u * ilen * 0.1, m_center - u * ilen, ip2);
    if (hit1 && hit2)
        setCenter((ip1 - m_center).length2() < (ip2 - m_center).length2() ? ip1 : ip2);
    else if (hit1)
        setCenter(ip1);
    else if (hit2)
        setCenter(ip2);
    else
        return false;
    return true;
}

// Turns m_centerRotation about its view axis until its y axis points as far towards world z as the
// look direction allows, which removes roll that has built up.
void CXEarthManipulator::recalculateRoll()
{
    const osg::Matrixd r(m_centerRotation);
    const osg::Vec3d look = -upOf(r);
    const osg::Vec3d front = frontOf(r);
    osg::Vec3d side = look ^ osg::Vec3d(0, 0, 1);
    // Under 0.1 the look direction is within about 6 degrees of the z axis and its cross product
    // is unreliable; the front axis gives the side instead.
    if (side.length() < 0.1) {
        side = front ^ osg::Vec3d(0, 0, 1);
        side.normalize();
    }
    osg::Vec3d up = side ^ look;
    up.normalize();
    osg::Quat q;
    q.makeRotate(front, up);
    if (!q.zeroRotation())
        m_centerRotation = m_centerRotation * q;
}

// ---------------------------------------------------------------- motions
void CXEarthManipulator::pan(double dx, double dy)
{
    // A tethered focal point belongs to the node, so panning shifts the picture through the
    // offsets instead. They grow with the distance, which keeps the apparent speed even, and are
    // clamped to the settings.
    if (getTetherNode()) {
        m_offsetX = osg::clampBetween(m_offsetX + dx * m_distance, -m_settings->getMaxXOffset(),
                                      m_settings->getMaxXOffset());
        m_offsetY = osg::clampBetween(m_offsetY + dy * m_distance, -m_settings->getMaxYOffset(),
                                      m_settings->getMaxYOffset());
        return;
    }
    // never less than 10 units per unit of mouse motion
    const double scale = std::min(-0.3f * m_distance, -10.0);
    double oldAzimuth;
    // Must be read before setCenter() changes the local frame the angle is measured in.
    getLocalEulerAngles(&oldAzimuth, nullptr);
    const osg::Matrixd r(m_rotation * m_centerRotation);
    osg::Vec3d side = sideOf(r);
    const osg::Vec3d localUp = m_previousUp;
    // The two cross products drop the part of the side axis that lies along the local up, leaving
    // both directions in the tangent plane whatever the camera's tilt.
    osg::Vec3d forward = localUp ^ side;
    side = forward ^ localUp;
    forward.normalize();
    side.normalize();
    const osg::Vec3d old = m_center;
    osg::Vec3d moved = m_center + forward * (dy * scale) + side * (dx * scale);
    // A step in the tangent plane climbs away from a curved surface: 100 km on a sphere of radius
    // 6378137 m ends about 784 m too high.
    keepHeight(moved, old);
    setCenter(moved);

    if (nodeAlive()) {
        const osg::Vec3d newUp = upOf(m_centerLocalToWorld);
        osg::Quat turn;
        // Carries the camera round with the curvature, so it keeps its attitude to the ground.
        // m_previousUp advances only when a turn was applied, so a change too small to yield one
        // counts towards the next pan.
        turn.makeRotate(m_previousUp, newUp);
        if (!turn.zeroRotation()) {
            m_centerRotation = m_centerRotation * turn;
            m_previousUp = newUp;
        }
        if (m_settings->getLockAzimuthWhilePanning()) {
            double newAzimuth;
            getLocalEulerAngles(&newAzimuth, nullptr);
            osg::Quat q;
            // Azimuth grows clockwise while a positive turn about up is anticlockwise, so turning
            // by the increase undoes it: from 10 to 12 degrees, a turn of +2 restores 10.
            q.makeRotate(newAzimuth - oldAzimuth, newUp);
            if (!q.zeroRotation())
                m_centerRotation = m_centerRotation * q;
        }
    }
}

void CXEarthManipulator::rotate(double dx, double dy)
{
    double pitch;
    getLocalEulerAngles(nullptr, &pitch);
    // A step that would cross a pitch limit is dropped whole, not shortened to reach it; the
    // azimuth part still applies.
    if (pitch + dy > m_pitchMax || pitch + dy < m_pitchMin)
        dy = 0.0;
    const osg::Matrixd r(m_rotation);
    osg::Vec3d side = sideOf(r);
    // m_rotation acts inside the focal point's frame, before m_centerRotation, so up is plain z
    // here even on a globe.
    const osg::Vec3d localUp(0, 0, 1);
    osg::Vec3d forward = localUp ^ side;
    side = forward ^ localUp;
    forward.normalize();
    side.normalize();
    const osg::Quat elevation(dy, side);
    const osg::Quat azimuth(-dx, localUp);
    // The elevation axis was taken from the present side vector, so it is applied before the
    // azimuth turn moves that vector.
    m_rotation = m_rotation * elevation * azimuth;
}

void CXEarthManipulator::zoom(double, double dy)
{
    // Scaling gives even steps at any height: dy = 0.1 takes 1000 to 1100. Close in, scaled steps
    // would shrink for ever without reaching the focal point, hence the fixed 0.1 below 5. The
    // settings' minimum still applies.
    if (m_distance > 5.0)
        setDistance(m_distance * (1.0 + dy));
    else
        setDistance(dy > 0.0 ? m_distance + 0.1 : m_distance - 0.1); // steps through the focal point
}

void CXEarthManipulator::drag(double, double, osg::View* view)
{
    // All zeros marks that no point has been grabbed yet, so a drag following another action picks
    // a new one.
    if (m_lastAction._type != ACTION_EARTH_DRAG)
        m_lastPointOnEarth.set(0, 0, 0);
    const double R = m_ellipsoid.valid() ? m_ellipsoid->getRadiusEquator() : 6378137.0;
    auto* v = dynamic_cast<osgViewer::View*>(view);
    if (!v || !m_eventT0.valid() || !m_eventT1.valid())
        return;
    const float x = m_eventT0->getX(), y = m_eventT0->getY();
    float lx, ly;
    const osg::Camera* camera = v->getCameraContainingPosition(x, y, lx, ly);
    if (!camera)
        camera = v->getCamera();
    const osg::Matrixd V = camera->getViewMatrix();
    const osg::Matrixd Vi = osg::Matrixd::inverse(V);

    osg::Vec3d start, end;
    if (!screenToWorld(m_eventT1->getX(), m_eventT1->getY(), view, start))
        return;
    // The point grabbed first is reused for the whole drag, so errors of single picks do not add
    // up.
    if (m_lastPointOnEarth == osg::Vec3d(0, 0, 0))
        m_lastPointOnEarth = start;
    else
        start = m_lastPointOnEarth;

    if (!screenToWorld(x, y, view, end)) {
        // off the globe: the point on the horizon of an earth-sized sphere
        const osg::Vec3d e(0, 0, 0);
        const osg::Vec3d o = osg::Vec3d(0, 0, 0) * V;
        osg::Matrixd toWindow = camera->getProjectionMatrix();
        if (camera->getViewport())
            toWindow = toWindow * camera->getViewport()->computeWindowMatrix();
        // Window depth 0 is the near plane. In view space the eye is the origin, so the
        // unprojected point is also the direction of the ray through the cursor.
        const osg::Vec4d near = osg::Vec4d(x, y, 0, 1) * osg::Matrixd::inverse(toWindow);
        const osg::Vec3d ray = osg::Vec3d(near.x(), near.y(), near.z()) / near.w();
        osg::Vec3d k, point(0, 0, 0);
        double q;
        // The second sphere has the line from the eye to the earth's centre as its diameter; where
        // it cuts the globe, lines from the eye are tangent, which is the horizon. With the eye at
        // 2R, the circle lies R/2 from the earth's centre and has a radius of about 0.866R.
        if (sphereCircle(o, R, (e + o) * 0.5, (e - o).length() * 0.5, k, q)) {
            osg::Vec3d u = o - e;
            u.normalize();
            osg::Vec3d n = ray ^ u;
            n.normalize();
            // u ^ n is the part of the ray perpendicular to the axis, so this picks the horizon
            // point on the cursor's side.
            point = k + (u ^ n) * q;
        }
        end = point * Vi;
    }
    setCenter(m_center + start - end);
}

bool CXEarthManipulator::intersect(const osg::Vec3d& start, const osg::Vec3d& end, osg::Vec3d& hit) const
{
    osg::ref_ptr<osg::Node> node;
    if (!m_node.lock(node))
        return false;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi = new osgUtil::LineSegmentIntersector(start, end);
    osgUtil::IntersectionVisitor iv(lsi.get());
    iv.setTraversalMask(_intersectTraversalMask);
    node->accept(iv);
    if (!lsi->containsIntersections())
        return false;
    // Intersections are sorted by their position along the segment, so this is the hit nearest to
    // start; swapping the end points can change the answer. hit is left alone on failure.
    hit = lsi->getIntersections().begin()->getWorldIntersectPoint();
    return true;
}

bool CXEarthManipulator::screenToWorld(float x, float y, osg::View* theView, osg::Vec3d& out) const
{
    auto* view = dynamic_cast<osgViewer::View*>(theView);
    if (!view || !view->getCamera())
        return false;
    osg::NodePath path;
    if (!m_csnObserverPath.getNodePath(path) || path.empty())
        return false;

    const osg::Camera* camera = nullptr;
    float lx = x, ly = y;
    const osg::Camera* own = view->getCamera();
    const osg::Viewport* vp = own->getViewport();
    // The view's own camera is tried first, with half a pixel of tolerance: a viewport at 0 and
    // 800 wide accepts x from -0.5 up to, but not including, 799.5. Otherwise the view looks for
    // the camera under the position and returns lx and ly relative to it.
    if (own->getGraphicsContext() && vp && vp->x() - 0.5 <= x && vp->y() - 0.5 <= y &&
        x < vp->x() + vp->width() - 1 + 0.5 && y <= vp->y() + vp->height() - 1 + 0.5) {
        camera = own;
    } else {
        camera = view->getCameraContainingPosition(x, y, lx, ly);
    }
    if (!camera)
        return false;

    // The last node is left out of the path because the visitor starts there and applies that
    // node's own transform itself; including it would count it twice.
    osg::Matrixd M = path.size() > 1 ? osg::computeLocalToWorld(osg::NodePath(path.begin(), path.end() - 1))
                                     : osg::Matrixd();
    M.postMult(camera->getViewMatrix());
    M.postMult(camera->getProjectionMatrix());
    // Without a viewport the matrix ends in clip space, where depth runs from -1 to 1; the window
    // matrix maps that to 0 to 1.
    double zNear = -1.0, zFar = 1.0;
    if (camera->getViewport()) {
        M.postMult(camera->getViewport()->computeWindowMatrix());
        zNear = 0.0;
    }
    const osg::Matrixd inverse = osg::Matrixd::inverse(M);
    const osg::Vec3d start = osg::Vec3d(lx, ly, zNear) * inverse;
    const osg::Vec3d end = osg::Vec3d(lx, ly, zFar) * inverse;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi =
        new osgUtil::LineSegmentIntersector(osgUtil::Intersector::MODEL, start, end);
    osgUtil::IntersectionVisitor iv(lsi.get());
    iv.setTraversalMask(_intersectTraversalMask);
    path.back()->accept(iv);
    if (!lsi->containsIntersections())
        return false;
    out = lsi->getIntersections().begin()->getWorldIntersectPoint();
    return true;
}

// ---------------------------------------------------------------- projection
void CXEarthManipulator::updateCamera(osg::Camera* camera)
{
    osg::ref_ptr<osg::Camera> old;
    m_viewCamera.lock(old);
    if (camera != old.get()) {
        // The member only observes the callback. This reference keeps it alive between its removal
        // from the old camera and its adoption by the new one.
        osg::ref_ptr<CameraPostUpdateCallback> callback;
        if (m_cameraUpdateCallback.lock(callback)) {
            if (old.valid())
                old->removeUpdateCallback(callback.get());
            if (camera)
                camera->addUpdateCallback(callback.get());
        }
        m_viewCamera = camera;
    }
    if (!camera)
        return;

    // the tether callback is on the camera exactly while a tether node lives
    osg::ref_ptr<CameraPostUpdateCallback> callback;
    const bool hasCallback = m_cameraUpdateCallback.lock(callback);
    if (getTetherNode() && !hasCallback) {
        callback = new CameraPostUpdateCallback(this);
        camera->addUpdateCallback(callback.get());
        m_cameraUpdateCallback = callback;
    } else if (!getTetherNode() && hasCallback) {
        camera->removeUpdateCallback(callback.get());
        m_cameraUpdateCallback = nullptr;
    }

    const bool changed = m_settings->isOutOfSync(m_cameraSettingsRevision);
    const osg::Viewport* vp = camera->getViewport();
    if (vp && vp->width() > 0 && vp->height() > 0) {
        const double w = vp->width(), h = vp->height();
        const osg::Matrixd& P = camera->getProjectionMatrix();
        // A last column of 0, 0, 0, 1 means there is no perspective divide, which marks an
        // orthographic matrix.
        const bool ortho = P(3, 3) == 1.0 && P(2, 3) == 0.0 && P(1, 3) == 0.0 && P(0, 3) == 0.0;
        const double offsetX = m_settings->getCameraFrustumOffsetX(), offsetY = m_settings->getCameraFrustumOffsetY();
        if (m_settings->getCameraProjection() == PROJ_PERSPECTIVE) {
            // Rebuilt only on leaving orthographic mode or when the settings changed, so a
            // projection set elsewhere is not overwritten every frame.
            if (ortho || changed) {
                // Turns a pixel offset into normalised units: 100 pixels on a width of 800 give 2
                // * 500 / 800 - 1 = 0.25.
                const double shiftX = 2.0 * (w / 2.0 + offsetX) / w - 1.0;
                const double shiftY = 2.0 * (h / 2.0 + offsetY) / h - 1.0;
                camera->setProjectionMatrix(osg::Matrixd::perspective(m_vfov, w / h, 1.0, 10000.0) *
                                            osg::Matrixd::translate(shiftX, shiftY, 0.0));
                if (m_savedCNFMode.isSet()) {
                    camera->setComputeNearFarMode(m_savedCNFMode.get());
                    m_savedCNFMode.unset();
                }
            }
        } else if (m_settings->getCameraProjection() == PROJ_ORTHOGRAPHIC) {
            // Runs once on entering orthographic mode. Repeating it would replace the saved
            // near/far mode with the disabled one set here, and the perspective branch could no
            // longer restore it.
            if (!ortho) {
                double fovy, aspect, zNear, zFar;
                if (camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar)) {
                    m_vfov = fovy;
                    m_tanHalfVfov = std::tan(0.5 * osg::DegreesToRadians(m_vfov));
                }
                m_savedCNFMode = camera->getComputeNearFarMode();
                camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
            }
            double pitch;
            getLocalEulerAngles(nullptr, &pitch);
            // Half the height seen at the focal distance, so the focal point keeps its apparent
            // size when the projection switches. For distance 1000 and a tangent of 0.5, y is 500.
            const double y = m_distance * m_tanHalfVfov;
            const double x = y * w / h;
            const double m = std::max(x, y);
            const double zNear = -5.0 * m;
            // The far plane moves out as the view flattens: with m = 1000 it is 5000 looking
            // straight down and 15000 at the horizontal. The negative near plane also keeps what
            // lies behind the eye.
            const double zFar = m * (5.0 + 10.0 * std::sin(pitch + osg::PI_2));
            double shiftX = 0.0, shiftY = 0.0;
            if (offsetX != 0.0 || offsetY != 0.0) {
                // The bounds move opposite to the offset, which shifts the picture the same way
                // and by the same fraction as in the perspective branch.
                shiftX = 2.0 * x * -offsetX / w;
                shiftY = 2.0 * y * -offsetY / h;
            }
            camera->setProjectionMatrixAsOrtho(shiftX - x, shiftX + x, shiftY - y, shiftY + y, zNear, zFar);
        }
    }
    m_settings->syncRevision(m_cameraSettingsRevision);
}
