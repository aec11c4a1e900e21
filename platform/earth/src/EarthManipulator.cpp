/*
 * Steers a camera around a globe from mouse, wheel and key events. The camera is held in _state as
 * a focal point plus heading, pitch and range, with angles in degrees. handle looks events up in
 * the settings' bindings and changes the state through apply or dragEarth, while setViewpoint
 * prepares a timed flight that step advances on each frame event. matrixOf turns a state into a
 * camera matrix and stateOf goes the other way, so both must keep the same angle conventions.
 */
#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/View>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <algorithm>
#include <cmath>

namespace earth {
namespace Util {

namespace {
using GEA = osgGA::GUIEventAdapter;

// Brings degrees into [-180, 180), so 180 itself comes out as -180. 190 gives fmod(370, 360) = 10
// and then -170.
double wrap180(double a)
{
    a = std::fmod(a + 180.0, 360.0);
    // fmod keeps the sign of its first argument: -190 gives -10 here, and needs the extra turn to
    // end at 170.
    if (a < 0)
        a += 360.0;
    return a - 180.0;
}

// Has zero slope at 0 and 1, so a flight starts and stops gently: 0.25 maps to 0.15625.
double smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}
} // namespace

// ---------------------------------------------------------------- Settings
EarthManipulator::Settings::Settings()
{
    bindMouse(ACTION_EARTH_DRAG, GEA::LEFT_MOUSE_BUTTON);
    bindMouse(ACTION_ROTATE, GEA::MIDDLE_MOUSE_BUTTON);
    bindMouse(ACTION_ROTATE, GEA::LEFT_MOUSE_BUTTON, GEA::MODKEY_CTRL);
    bindMouse(ACTION_ZOOM, GEA::RIGHT_MOUSE_BUTTON);
    bindMouseDoubleClick(ACTION_GOTO, GEA::LEFT_MOUSE_BUTTON);
    bindMouseDoubleClick(ACTION_ZOOM_OUT, GEA::RIGHT_MOUSE_BUTTON);
    bindScroll(ACTION_ZOOM_IN, GEA::SCROLL_UP);
    bindScroll(ACTION_ZOOM_OUT, GEA::SCROLL_DOWN);
    bindKey(ACTION_HOME, GEA::KEY_Space);
    bindKey(ACTION_PAN_LEFT, GEA::KEY_Left);
    bindKey(ACTION_PAN_RIGHT, GEA::KEY_Right);
    bindKey(ACTION_PAN_UP, GEA::KEY_Up);
    bindKey(ACTION_PAN_DOWN, GEA::KEY_Down);
}

// Binding the same event, input and modifiers again replaces the earlier action. mods has to be
// built from the full MODKEY_CTRL, MODKEY_SHIFT and MODKEY_ALT masks, because getAction looks up
// nothing narrower.
void EarthManipulator::Settings::bindMouse(ActionType action, int buttonMask, int mods)
{
    _bindings[std::make_tuple(int(EVENT_MOUSE_DRAG), buttonMask, mods)] = action;
}

void EarthManipulator::Settings::bindMouseDoubleClick(ActionType action, int buttonMask, int mods)
{
    _bindings[std::make_tuple(int(EVENT_MOUSE_DOUBLE_CLICK), buttonMask, mods)] = action;
}

void EarthManipulator::Settings::bindScroll(ActionType action, int motion, int mods)
{
    _bindings[std::make_tuple(int(EVENT_SCROLL), motion, mods)] = action;
}

void EarthManipulator::Settings::bindKey(ActionType action, int key, int mods)
{
    _bindings[std::make_tuple(int(EVENT_KEY_DOWN), key, mods)] = action;
}

// Left Ctrl alone sets just one bit of MODKEY_CTRL, so the mask is rebuilt to equal the stored
// one. Other modifier bits, such as Num Lock, are dropped and can't hide a binding.
EarthManipulator::ActionType EarthManipulator::Settings::getAction(int eventType, int input, int mods) const
{
    // only the modifier kinds matter, not left or right
    int m = 0;
    if (mods & GEA::MODKEY_CTRL)
        m |= GEA::MODKEY_CTRL;
    if (mods & GEA::MODKEY_SHIFT)
        m |= GEA::MODKEY_SHIFT;
    if (mods & GEA::MODKEY_ALT)
        m |= GEA::MODKEY_ALT;
    auto it = _bindings.find(std::make_tuple(eventType, input, m));
    return it == _bindings.end() ? ACTION_NULL : it->second;
}

// Keeps 0 <= minimum <= maximum, the interval clamp relies on: (50, 10) is stored as 50 and 50.
void EarthManipulator::Settings::setMinMaxDistance(double minDistance, double maxDistance)
{
    _minDistance = std::max(0.0, minDistance);
    _maxDistance = std::max(_minDistance, maxDistance);
}

// Takes the limits in either order and cuts them to [-90, 90]: (10, -120) becomes -90 and 10.
void EarthManipulator::Settings::setMinMaxPitch(double minPitch, double maxPitch)
{
    _minPitch = std::max(-90.0, std::min(minPitch, maxPitch));
    _maxPitch = std::min(90.0, std::max(minPitch, maxPitch));
}

// -------------------------------------------------------- EarthManipulator
EarthManipulator::EarthManipulator() : _settings(new Settings()) {}

void EarthManipulator::applySettings(Settings* settings)
{
    if (settings)
        _settings = settings;
    clamp(_state);
}

void EarthManipulator::setNode(osg::Node* node)
{
    _node = node;
    _mapNode = MapNode::findMapNode(node);
}

osg::Node* EarthManipulator::getNode()
{
    return _node.get();
}

const osg::Node* EarthManipulator::getNode() const
{
    return _node.get();
}

const SpatialReference* EarthManipulator::srs() const
{
    osg::ref_ptr<MapNode> mapNode;
    if (_mapNode.lock(mapNode))
        return mapNode->getMapSRS();
    return SpatialReference::get("wgs84");
}

// Latitude stops just short of the poles, where east and north lose their meaning. Longitude and
// heading wrap instead, so moving on past 180 continues from -180.
void EarthManipulator::clamp(State& s) const
{
    s.range = std::min(_settings->getMaxDistance(), std::max(_settings->getMinDistance(), s.range));
    s.pitch = std::min(_settings->getMaxPitch(), std::max(_settings->getMinPitch(), s.pitch));
    s.lat = std::min(89.9999, std::max(-89.9999, s.lat));
    s.lon = wrap180(s.lon);
    s.heading = wrap180(s.heading);
}

// Works in the east, north, up frame at the focal point. Heading runs clockwise from north and
// pitch upward from the horizon, so heading 90 with pitch 0 looks along (1, 0, 0). Pitch -90 with
// range 1000 puts the eye 1000 m straight above the focal point.
osg::Matrixd EarthManipulator::matrixOf(const State& s) const
{
    const osg::EllipsoidModel* em = srs()->getEllipsoid();
    osg::Matrixd enu;
    em->computeLocalToWorldTransformFromLatLongHeight(osg::DegreesToRadians(s.lat), osg::DegreesToRadians(s.lon), s.alt,
                                                      enu);
    const double h = osg::DegreesToRadians(s.heading), p = osg::DegreesToRadians(s.pitch);
    const osg::Vec3d look(std::sin(h) * std::cos(p), std::cos(h) * std::cos(p), std::sin(p));
    // The local vertical would be parallel to the look vector at pitch -90 and leave lookAt
    // without a defined roll. There this gives (sin h, cos h, 0), the heading direction.
    const osg::Vec3d up(-std::sin(h) * std::sin(p), -std::cos(h) * std::sin(p), std::cos(p));
    const osg::Vec3d focal = enu.getTrans();
    const osg::Vec3d lookW = osg::Matrixd::transform3x3(look, enu);
    const osg::Vec3d upW = osg::Matrixd::transform3x3(up, enu);
    // the camera's world matrix: inverse of a look-at view matrix
    return osg::Matrixd::inverse(osg::Matrixd::lookAt(focal - lookW * s.range, focal, upW));
}

// An invalid viewpoint, or a focal point that can't be made geographic, leaves the state and a
// running flight as they are. A new flight starts from the current state, so a call in mid-flight
// causes no jump.
void EarthManipulator::setViewpoint(const Viewpoint& vp, double duration_s)
{
    if (!vp.isValid())
        return;
    GeoPoint f = vp.focalPoint().transform(srs()->getGeographicSRS());
    if (!f.isValid())
        return;
    State target;
    target.lon = f.x();
    target.lat = f.y();
    target.alt = f.z();
    target.heading = vp.getHeading();
    target.pitch = vp.getPitch();
    target.range = vp.getRange();
    // Needed before the flight is set up, because step ends by copying _to unchanged.
    clamp(target);
    if (duration_s <= 0.0) {
        _transition = false;
        _state = target;
        return;
    }
    _from = _state;
    _to = target;
    _duration = duration_s;
    // A negative start tells step to use the time of its first frame, so the wait for that frame
    // doesn't shorten the flight.
    _start = -1.0; // set on the next frame
    _transition = true;
    _arcHeight = 0.0;
    if (_settings->getArcViewpointTransitions()) {
        GeoPoint a(srs()->getGeographicSRS(), _from.lon, _from.lat, _from.alt, ALTMODE_ABSOLUTE);
        GeoPoint b(srs()->getGeographicSRS(), _to.lon, _to.lat, _to.alt, ALTMODE_ABSOLUTE);
        // Extra range at mid-flight: 500 km apart with ranges of 2 km and 10 km gives 490 km.
        // Trips shorter than the larger range get none.
        _arcHeight = std::max(0.0, a.distanceTo(b) - std::max(_from.range, _to.range));
    }
}

Viewpoint EarthManipulator::getViewpoint() const
{
    return Viewpoint("", GeoPoint(srs()->getGeographicSRS(), _state.lon, _state.lat, _state.alt, ALTMODE_ABSOLUTE),
                     _state.heading, _state.pitch, _state.range);
}

void EarthManipulator::setHomeViewpoint(const Viewpoint& vp, double duration_s)
{
    _home = vp;
    _homeDuration = duration_s;
}

void EarthManipulator::step(double time)
{
    if (!_transition)
        return;
    if (_start < 0.0)
        _start = time;
    const double t = std::min(1.0, (time - _start) / _duration);
    const double s = smooth(t);
    State now;
    // Wrapping the difference takes the shorter way round: from 170 to -170, the raw -340 becomes
    // 20 and the path crosses the 180 meridian. clamp wraps the sum.
    now.lon = _from.lon + wrap180(_to.lon - _from.lon) * s;
    now.lat = _from.lat + (_to.lat - _from.lat) * s;
    now.alt = _from.alt + (_to.alt - _from.alt) * s;
    now.heading = _from.heading + wrap180(_to.heading - _from.heading) * s;
    now.pitch = _from.pitch + (_to.pitch - _from.pitch) * s;
    // The sine is 0 at both ends and 1 halfway, so the arc leaves the start and target ranges
    // alone.
    now.range = _from.range + (_to.range - _from.range) * s + _arcHeight * std::sin(M_PI * s);
    clamp(now);
    _state = now;
    if (t >= 1.0) {
        _state = _to;
        _transition = false;
    }
}

// The inverse of matrixOf, from world-space vectors. eye and focal must differ, or there is no
// look direction. The final clamp can move an eye that lies beyond the limits.
EarthManipulator::State EarthManipulator::stateOf(const osg::Vec3d& eye, const osg::Vec3d& focal,
                                                  const osg::Vec3d& up) const
{
    const osg::EllipsoidModel* em = srs()->getEllipsoid();
    double lat, lon, h;
    em->convertXYZToLatLongHeight(focal.x(), focal.y(), focal.z(), lat, lon, h);
    State s;
    s.lon = osg::RadiansToDegrees(lon);
    s.lat = osg::RadiansToDegrees(lat);
    s.alt = h;
    s.range = (focal - eye).length();
    osg::Matrixd enu;
    em->computeLocalToWorldTransformFromLatLongHeight(lat, lon, h, enu);
    const osg::Matrixd toLocal = osg::Matrixd::inverse(enu);
    osg::Vec3d l = osg::Matrixd::transform3x3(focal - eye, toLocal);
    osg::Vec3d u = osg::Matrixd::transform3x3(up, toLocal);
    l.normalize();
    u.normalize();
    // look = (sin h cos p, cos h cos p, sin p), up = (-sin h sin p, -cos h sin p, cos p):
    // the heading comes out of both, also when looking straight down
    const double p = std::asin(std::max(-1.0, std::min(1.0, l.z())));
    s.pitch = osg::RadiansToDegrees(p);
    // The first argument reduces to sin h (cos² p + sin² p) = sin h, the second to cos h. Looking
    // straight down, cos p is 0 and -sin p is 1, so up alone decides: up pointing east gives
    // atan2(1, 0) = 90 degrees.
    s.heading = osg::RadiansToDegrees(std::atan2(l.x() * std::cos(p) - u.x() * std::sin(p),
                                                 l.y() * std::cos(p) - u.y() * std::sin(p)));
    clamp(s);
    return s;
}

// Finds a focal point for an outside camera matrix and lets stateOf do the rest. A running flight
// is dropped, or the next step would overwrite the result.
void EarthManipulator::setByMatrix(const osg::Matrixd& matrix)
{
    // focal point: where the view axis meets the terrain or the ellipsoid,
    // else below the eye
    const osg::EllipsoidModel* em = srs()->getEllipsoid();
    const osg::Vec3d eye = matrix.getTrans();
    const osg::Vec3d look = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), matrix);
    const osg::Vec3d up = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), matrix);
    const double a = em->getRadiusEquator(), b = em->getRadiusPolar();
    // ray against the ellipsoid scaled to a unit sphere
    const osg::Vec3d e(eye.x() / a, eye.y() / a, eye.z() / b), d(look.x() / a, look.y() / a, look.z() / b);
    const double A = d * d, B = 2.0 * (e * d), C = e * e - 1.0;
    const double disc = B * B - 4 * A * C;
    osg::Vec3d focal;
    if (intersectTerrain(eye, eye + look * (2.0 * eye.length()), focal)) {
        // on the ground
    } else if (disc >= 0.0 && (-B - std::sqrt(disc)) / (2 * A) > 0.0) {
        // The smaller root is the near side. It is negative when the globe is behind the eye or
        // the eye is inside it.
        focal = eye + look * ((-B - std::sqrt(disc)) / (2 * A));
    } else {
        double lat, lon, h;
        em->convertXYZToLatLongHeight(eye.x(), eye.y(), eye.z(), lat, lon, h);
        em->convertLatLongHeightToXYZ(lat, lon, 0.0, focal.x(), focal.y(), focal.z());
    }
    _state = stateOf(eye, focal, up);
    _transition = false;
}

void EarthManipulator::setByInverseMatrix(const osg::Matrixd& matrix)
{
    setByMatrix(osg::Matrixd::inverse(matrix));
}

osg::Matrixd EarthManipulator::getMatrix() const
{
    return matrixOf(_state);
}

osg::Matrixd EarthManipulator::getInverseMatrix() const
{
    return osg::Matrixd::inverse(matrixOf(_state));
}

void EarthManipulator::home(double duration_s)
{
    setViewpoint(_home, duration_s);
}

void EarthManipulator::home(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter& aa)
{
    home(_homeDuration);
    aa.requestRedraw();
}

void EarthManipulator::init(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    _dragging = false;
    _grabbed = false;
}

// Gives the nearest hit in world coordinates; hit is written only on success.
bool EarthManipulator::intersectTerrain(const osg::Vec3d& start, const osg::Vec3d& end, osg::Vec3d& hit) const
{
    osg::ref_ptr<MapNode> mapNode;
    if (!_mapNode.lock(mapNode) || !mapNode->getTerrainEngine())
        return false;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi = new osgUtil::LineSegmentIntersector(start, end);
    lsi->setIntersectionLimit(osgUtil::Intersector::LIMIT_NEAREST);
    osgUtil::IntersectionVisitor iv(lsi.get());
    mapNode->getTerrainEngine()->accept(iv);
    if (!lsi->containsIntersections())
        return false;
    hit = lsi->getFirstIntersection().getWorldIntersectPoint();
    return true;
}

// Raises the focal point, and never lowers it, until the eye clears the ground below by the
// minimum distance. With ground at 300 m, a distance of 30 and the eye at 310 m, lowest is 330 and
// the altitude grows by 20.
void EarthManipulator::avoidTerrain(State& s) const
{
    if (!_settings->getTerrainAvoidanceEnabled())
        return;
    const osg::EllipsoidModel* em = srs()->getEllipsoid();
    // lifting the focal point moves the eye along the focal point's up, not
    // quite its own: a few rounds settle it
    for (int round = 0; round < 3; ++round) {
        const osg::Vec3d eye = matrixOf(s).getTrans();
        double lat, lon, h;
        em->convertXYZToLatLongHeight(eye.x(), eye.y(), eye.z(), lat, lon, h);
        osg::Vec3d top, bottom, ground;
        // Starting well above the eye also finds ground that already lies over it.
        em->convertLatLongHeightToXYZ(lat, lon, std::max(h, 0.0) + 10000.0, top.x(), top.y(), top.z());
        em->convertLatLongHeightToXYZ(lat, lon, -12000.0, bottom.x(), bottom.y(), bottom.z());
        if (!intersectTerrain(top, bottom, ground))
            return;
        double gl, gn, gh;
        em->convertXYZToLatLongHeight(ground.x(), ground.y(), ground.z(), gl, gn, gh);
        const double lowest = gh + _settings->getTerrainAvoidanceMinimumDistance();
        if (h >= lowest - 1e-6)
            return;
        s.alt += lowest - h;
    }
}

void EarthManipulator::updateCamera(osg::Camera& camera)
{
    // the tiles merged this frame are in: keep the eye above them
    avoidTerrain(_state);
    camera.setViewMatrix(getInverseMatrix());
}

// x and y run from -1 to 1 across the window. The projection is stored on PUSH, so this fails
// before the first one. A point at depth -1, the near plane, is taken back to world space to give
// the direction.
bool EarthManipulator::mouseRay(float x, float y, osg::Vec3d& start, osg::Vec3d& end) const
{
    if (!_haveProjection)
        return false;
    osg::Matrixd toWorld;
    if (!toWorld.invert(getInverseMatrix() * _projection))
        return false;
    // from the eye through the window point, far enough to cross the globe
    start = getMatrix().getTrans();
    osg::Vec3d dir = osg::Vec3d(x, y, -1.0) * toWorld - start;
    if (dir.normalize() == 0.0)
        return false;
    end = start + dir * std::max(2.0 * start.length(), 1e7);
    return true;
}

// Keeps the point grabbed on PUSH under the mouse. _grab stays fixed in world space during the
// drag, so each event corrects against the same point.
void EarthManipulator::dragEarth(float x, float y)
{
    // where the mouse ray meets the grabbed point's sphere...
    osg::Vec3d start, end;
    if (!mouseRay(x, y, start, end))
        return;
    osg::Vec3d dir = end - start;
    dir.normalize();
    const double radius = _grab.length();
    const double b = start * dir, c = start * start - radius * radius;
    // dir has unit length, so hits lie at -b plus or minus the root. Three radii out, looking at
    // the centre, b = -3 and c = 8 give 2.
    const double disc = b * b - c;
    if (disc < 0.0 || -b - std::sqrt(disc) < 0.0)
        return; // off the globe: hold still
    const osg::Vec3d under = start + dir * (-b - std::sqrt(disc));
    // ...is turned, with the camera, about the earth's centre onto the grabbed point
    osg::Quat turn;
    turn.makeRotate(under, _grab);
    const osg::Matrixd m = matrixOf(_state);
    const osg::Vec3d eye = m.getTrans();
    const osg::Vec3d look = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), m);
    const osg::Vec3d up = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), m);
    const osg::Vec3d focal = eye + look * _state.range;
    _state = stateOf(turn * eye, turn * focal, turn * up);
}

// Ends an earth drag, which carried the focal point along without regard to the ground's height.
// Moving it along the view axis keeps the view and makes range the distance to the ground again
// for later zooming and rotating. A miss changes nothing.
void EarthManipulator::settleOnGround()
{
    // the same camera, its focal point on the ground under the view centre
    const osg::Matrixd m = matrixOf(_state);
    const osg::Vec3d eye = m.getTrans();
    const osg::Vec3d look = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), m);
    const osg::Vec3d up = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), m);
    osg::Vec3d ground;
    if (intersectTerrain(eye, eye + look * std::max(2.0 * eye.length(), 1e7), ground))
        _state = stateOf(eye, ground, up);
}

// For a drag, dx and dy are fractions of the window, 1 for its full width or height. The cases may
// overshoot the limits, as clamp follows them.
void EarthManipulator::apply(ActionType action, double dx, double dy)
{
    const double k = _settings->getMouseSensitivity();
    State& s = _state;
    switch (action) {
    case ACTION_PAN:
    case ACTION_EARTH_DRAG: {
        // move the focal point against the drag, scaled by the range
        const double metres = s.range * k;
        const double h = osg::DegreesToRadians(s.heading);
        // Turns the drag from screen to compass axes and negates it. At heading 0, range 1000 and
        // k = 1, dx = 0.1 gives east = -100, so the ground follows the mouse.
        const double east = -(dx * std::cos(h) + dy * std::sin(h)) * metres;
        const double north = -(-dx * std::sin(h) + dy * std::cos(h)) * metres;
        s.lat += osg::RadiansToDegrees(north / 6378137.0);
        // Degrees of longitude shrink with the cosine of latitude; the floor of 0.01 bounds the
        // step near the poles.
        s.lon += osg::RadiansToDegrees(east / (6378137.0 * std::max(0.01, std::cos(osg::DegreesToRadians(s.lat)))));
        break;
    }
    // Signs are those of a drag: pulling the ground right moves the view left.
    case ACTION_PAN_LEFT: apply(ACTION_PAN, 0.05, 0); break;
    case ACTION_PAN_RIGHT: apply(ACTION_PAN, -0.05, 0); break;
    case ACTION_PAN_UP: apply(ACTION_PAN, 0, -0.05); break;
    case ACTION_PAN_DOWN: apply(ACTION_PAN, 0, 0.05); break;
    case ACTION_ROTATE:
        s.heading -= dx * 180.0 * k;
        s.pitch += dy * 90.0 * k;
        break;
    case ACTION_ROTATE_LEFT: s.heading -= 5.0; break;
    case ACTION_ROTATE_RIGHT: s.heading += 5.0; break;
    case ACTION_ROTATE_UP: s.pitch += 5.0; break;
    case ACTION_ROTATE_DOWN: s.pitch -= 5.0; break;
    // A factor of 0 or below, from a long downward drag, is caught by clamp at the minimum
    // distance.
    case ACTION_ZOOM: s.range *= 1.0 + dy * k; break;
    case ACTION_ZOOM_IN: s.range *= 0.8; break;
    case ACTION_ZOOM_OUT: s.range /= 0.8; break;
    case ACTION_GOTO: s.range *= 0.5; break;
    // Skips the clamp below, since setViewpoint clamps its own target.
    case ACTION_HOME: home(_homeDuration); return;
    default: return;
    }
    clamp(s);
}

bool EarthManipulator::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // An event another handler took (a dragger's press and drag, an editor's
    // click) is theirs: osgViewer still passes it on to the manipulator. A
    // release always ends our own drag, whoever took it.
    if (ea.getHandled() && ea.getEventType() != GEA::FRAME && ea.getEventType() != GEA::RELEASE)
        return false;
    switch (ea.getEventType()) {
    case GEA::FRAME:
        step(ea.getTime());
        if (_transition)
            aa.requestRedraw();
        return false;
    case GEA::PUSH: {
        _lastX = ea.getXnormalized();
        _lastY = ea.getYnormalized();
        _dragging = true;
        _transition = false;
        // Has to come before mouseRay below, which unprojects with this matrix.
        if (const osg::View* view = dynamic_cast<const osg::View*>(&aa)) {
            _projection = view->getCamera()->getProjectionMatrix();
            _haveProjection = true;
        }
        // an earth drag holds the ground point under the mouse
        osg::Vec3d start, end;
        // The binding is tested first, so other drags cost no terrain intersection. If the ray
        // misses the terrain, _grabbed is false and the drag pans through apply instead.
        _grabbed = _settings->getAction(EVENT_MOUSE_DRAG, ea.getButtonMask(), ea.getModKeyMask()) == ACTION_EARTH_DRAG &&
                   mouseRay(_lastX, _lastY, start, end) && intersectTerrain(start, end, _grab);
        return false;
    }
    case GEA::RELEASE:
        if (_grabbed)
            settleOnGround();
        _dragging = false;
        _grabbed = false;
        return false;
    case GEA::DRAG: {
        const float x = ea.getXnormalized(), y = ea.getYnormalized();
        const ActionType action = _settings->getAction(EVENT_MOUSE_DRAG, ea.getButtonMask(), ea.getModKeyMask());
        if (action == ACTION_EARTH_DRAG && _grabbed)
            dragEarth(x, y);
        else
            apply(action, 0.5 * (x - _lastX), 0.5 * (y - _lastY));
        _lastX = x;
        _lastY = y;
        aa.requestRedraw();
        return action != ACTION_NULL;
    }
    case GEA::DOUBLECLICK: {
        const ActionType action = _settings->getAction(EVENT_MOUSE_DOUBLE_CLICK, ea.getButton(), ea.getModKeyMask());
        apply(action, 0, 0);
        return action != ACTION_NULL;
    }
    case GEA::SCROLL: {
        const ActionType action = _settings->getAction(EVENT_SCROLL, ea.getScrollingMotion(), ea.getModKeyMask());
        apply(action, 0, 0);
        aa.requestRedraw();
        return action != ACTION_NULL;
    }
    case GEA::KEYDOWN: {
        const ActionType action = _settings->getAction(EVENT_KEY_DOWN, ea.getKey(), ea.getModKeyMask());
        apply(action, 0, 0);
        return action != ACTION_NULL;
    }
    default:
        return false;
    }
}

} // namespace Util
} // namespace earth
