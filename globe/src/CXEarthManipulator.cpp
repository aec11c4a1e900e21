// CXEarthManipulator: settings and bindings, construction, the event entry
// and the action machinery (tasks, continuous mode, the paging pause).
// Viewpoints and tethering are in CXEarthManipulator_viewpoints.cpp, the
// camera model and the motions in CXEarthManipulator_camera.cpp.
#include <globe/CXEarthManipulator.h>

#include <OpenThreads/ScopedLock>
#include <osg/Timer>
#include <osgDB/DatabasePager>
#include <osgViewer/View>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
using GEA = osgGA::GUIEventAdapter;
using M = CXEarthManipulator;

// 1/60 of a second cut to nine decimals: the frame a continuous speed is given for.
const double FRAME_PERIOD = 0.016666666;

// Zoom shares the vertical axis with panning and rotating: zoom in counts as up and zoom out as
// down, so a key or wheel zoom reaches zoom() through dy. Types driven by a pointer, such as
// ACTION_PAN or ACTION_ZOOM, get DIR_NA and take their deltas from the mouse.
M::Direction directionOf(M::ActionType type)
{
    switch (type) {
    case M::ACTION_PAN_LEFT:
    case M::ACTION_ROTATE_LEFT:
        return M::DIR_LEFT;
    case M::ACTION_PAN_RIGHT:
    case M::ACTION_ROTATE_RIGHT:
        return M::DIR_RIGHT;
    case M::ACTION_PAN_UP:
    case M::ACTION_ROTATE_UP:
    case M::ACTION_ZOOM_IN:
        return M::DIR_UP;
    case M::ACTION_PAN_DOWN:
    case M::ACTION_ROTATE_DOWN:
    case M::ACTION_ZOOM_OUT:
        return M::DIR_DOWN;
    default:
        return M::DIR_NA;
    }
}

// Keys and the wheel: a unit step in the action's direction.
void directionDeltas(const M::Action& action, double& dx, double& dy)
{
    // The signs match a mouse drag, where the delta is the newest position minus the one before.
    // ACTION_PAN_LEFT gives dx = 1, the same sign as dragging to the right. With DIR_NA both
    // deltas stay zero.
    dx = dy = 0.0;
    switch (action._dir) {
    case M::DIR_LEFT: dx = 1; break;
    case M::DIR_RIGHT: dx = -1; break;
    case M::DIR_UP: dy = -1; break;
    case M::DIR_DOWN: dy = 1; break;
    default: break;
    }
}
} // namespace

// ---------------------------------------------------------------- actions
const CXEarthManipulator::Action CXEarthManipulator::NullAction(ACTION_NULL);

CXEarthManipulator::Action::Action(ActionType type) : _type(type), _dir(directionOf(type)) {}

CXEarthManipulator::Action::Action(ActionType type, const ActionOptions& options)
    : _type(type), _dir(directionOf(type)), _options(options)
{
}

bool CXEarthManipulator::Action::getBoolOption(int option, bool defaultValue) const
{
    // The first entry with this id wins. An id that is not in the list gives the caller's default,
    // so callers can ask for an option without testing for it first.
    for (const ActionOption& o : _options)
        if (o.option() == option)
            return o.boolValue();
    return defaultValue;
}

double CXEarthManipulator::Action::getDoubleOption(int option, double defaultValue) const
{
    for (const ActionOption& o : _options)
        if (o.option() == option)
            return o.doubleValue();
    return defaultValue;
}

// Orders by event type, then input mask, then modifier mask. All three take part, so two specs are
// the same binding only when they agree in every field. A field left out here would make different
// inputs overwrite each other in m_bindings.
bool CXEarthManipulator::InputSpec::operator<(const InputSpec& rhs) const
{
    if (_event_type != rhs._event_type)
        return _event_type < rhs._event_type;
    if (_input_mask != rhs._input_mask)
        return _input_mask < rhs._input_mask;
    return _modkey_mask < rhs._modkey_mask;
}

// ---------------------------------------------------------------- Settings
CXEarthManipulator::Settings::Settings()
    : m_singleAxisRotation(false), m_lockAzimuthWhilePanning(true), m_mouseSensitivity(1.0),
      m_keyboardSensitivity(1.0), m_scrollSensitivity(1.0), m_minPitch(-89.9), m_maxPitch(-10.0), m_maxXOffset(0.0),
      m_maxYOffset(0.0), m_minDistance(1.0), m_maxDistance(DBL_MAX), m_tetherMode(TETHER_CENTER),
      m_arcViewpointTransitions(true), m_autoViewpointDuration(false), m_minViewpointDuration(3.0),
      m_maxViewpointDuration(8.0), m_cameraProjection(PROJ_PERSPECTIVE), m_frustumOffsetX(0), m_frustumOffsetY(0)
{
}

// The bindings are copied by value, so binding an input on the copy leaves the source's table as
// it was.
CXEarthManipulator::Settings::Settings(const Settings& rhs)
    : CXRevisioned<osg::Referenced>(rhs), m_bindings(rhs.m_bindings), m_singleAxisRotation(rhs.m_singleAxisRotation),
      m_lockAzimuthWhilePanning(rhs.m_lockAzimuthWhilePanning), m_mouseSensitivity(rhs.m_mouseSensitivity),
      m_keyboardSensitivity(rhs.m_keyboardSensitivity), m_scrollSensitivity(rhs.m_scrollSensitivity),
      m_minPitch(rhs.m_minPitch), m_maxPitch(rhs.m_maxPitch), m_maxXOffset(rhs.m_maxXOffset),
      m_maxYOffset(rhs.m_maxYOffset), m_minDistance(rhs.m_minDistance), m_maxDistance(rhs.m_maxDistance),
      m_tetherMode(rhs.m_tetherMode), m_arcViewpointTransitions(rhs.m_arcViewpointTransitions),
      m_autoViewpointDuration(rhs.m_autoViewpointDuration), m_minViewpointDuration(rhs.m_minViewpointDuration),
      m_maxViewpointDuration(rhs.m_maxViewpointDuration), m_cameraProjection(rhs.m_cameraProjection),
      m_frustumOffsetX(rhs.m_frustumOffsetX), m_frustumOffsetY(rhs.m_frustumOffsetY)
{
}

// One call may write several table entries, because the spec is first expanded over left and right
// modifier keys. An input that is already bound gets the new action, so the last call wins.
void CXEarthManipulator::Settings::bind(const InputSpec& spec, const Action& action)
{
    std::list<InputSpec> specs;
    expandSpec(spec, specs);
    for (const InputSpec& s : specs)
        m_bindings[s] = action;
}

void CXEarthManipulator::Settings::bindMouse(ActionType action, int buttonMask, int modKeyMask,
                                             const ActionOptions& options)
{
    bind(InputSpec(GEA::DRAG, buttonMask, modKeyMask), Action(action, options));
}

void CXEarthManipulator::Settings::bindMouseDoubleClick(ActionType action, int buttonMask, int modKeyMask,
                                                        const ActionOptions& options)
{
    bind(InputSpec(GEA::DOUBLECLICK, buttonMask, modKeyMask), Action(action, options));
}

void CXEarthManipulator::Settings::bindKey(ActionType action, int key, int modKeyMask, const ActionOptions& options)
{
    bind(InputSpec(GEA::KEYDOWN, key, modKeyMask), Action(action, options));
}

void CXEarthManipulator::Settings::bindScroll(ActionType action, int scrollingMotion, int modKeyMask,
                                              const ActionOptions& options)
{
    bind(InputSpec(GEA::SCROLL, scrollingMotion, modKeyMask), Action(action, options));
}

// Lookup compares modifier masks exactly, while a mask such as MODKEY_CTRL holds both the left and
// the right bit. Each such pair is therefore split. MODKEY_CTRL yields three specs: right Ctrl
// alone, left Ctrl alone, and both held. Each recursive call clears one bit of a pair, so the
// recursion ends.
void CXEarthManipulator::Settings::expandSpec(const InputSpec& spec, std::list<InputSpec>& output) const
{
    static const int pairs[][2] = {{GEA::MODKEY_LEFT_CTRL, GEA::MODKEY_RIGHT_CTRL},
                                   {GEA::MODKEY_LEFT_ALT, GEA::MODKEY_RIGHT_ALT},
                                   {GEA::MODKEY_LEFT_SHIFT, GEA::MODKEY_RIGHT_SHIFT},
                                   {GEA::MODKEY_LEFT_META, GEA::MODKEY_RIGHT_META},
                                   {GEA::MODKEY_LEFT_HYPER, GEA::MODKEY_RIGHT_HYPER}};
    const int mask = spec._modkey_mask;
    for (const auto& pair : pairs)
        if ((mask & pair[0]) && (mask & pair[1])) {
            expandSpec(InputSpec(spec._event_type, spec._input_mask, mask & ~pair[0]), output);
            expandSpec(InputSpec(spec._event_type, spec._input_mask, mask & ~pair[1]), output);
            output.push_back(spec);
            return;
        }
    // Reached when no pair has both bits set, which includes a mask of zero: the spec stands for
    // itself.
    output.push_back(spec);
}

const CXEarthManipulator::Action& CXEarthManipulator::Settings::getAction(int eventType, int inputMask,
                                                                           int modKeyMask) const
{
    // Num Lock and Caps Lock are states rather than held modifiers. Left in the mask, they would
    // make each exact match fail while the lock is on. Other extra modifiers still count, so Shift
    // with a plain binding finds nothing and gives NullAction.
    const int mods = modKeyMask & ~(GEA::MODKEY_NUM_LOCK | GEA::MODKEY_CAPS_LOCK);
    auto it = m_bindings.find(InputSpec(eventType, inputMask, mods));
    return it == m_bindings.end() ? NullAction : it->second;
}

// Both limits are in degrees, unlike m_pitchMin and m_pitchMax of the manipulator, which are in
// radians. Nothing is checked here, so pass the smaller value first. The current camera pitch is
// not touched; applySettings() is what clamps it.
void CXEarthManipulator::Settings::setMinMaxPitch(double minPitch, double maxPitch)
{
    m_minPitch = minPitch;
    m_maxPitch = maxPitch;
    markDirty();
}

void CXEarthManipulator::Settings::setMaxOffset(double maxXOffset, double maxYOffset)
{
    m_maxXOffset = maxXOffset;
    m_maxYOffset = maxYOffset;
    markDirty();
}

void CXEarthManipulator::Settings::setMinMaxDistance(double minDistance, double maxDistance)
{
    m_minDistance = minDistance;
    m_maxDistance = maxDistance;
    markDirty();
}

// Both limits are in seconds and are stored as given, so pass the shorter one first.
void CXEarthManipulator::Settings::setAutoViewpointDurationLimits(double minSeconds, double maxSeconds)
{
    m_minViewpointDuration = minSeconds;
    m_maxViewpointDuration = maxSeconds;
    markDirty();
}

void CXEarthManipulator::Settings::setCameraFrustumOffsets(short x, short y)
{
    m_frustumOffsetX = x;
    m_frustumOffsetY = y;
    markDirty();
}

// ---------------------------------------------------------------- construction
CXEarthManipulator::CXEarthManipulator()
{
    // Plain members have no value until initState() runs, so it comes first. The settings come
    // last and replace nothing that the two resets have set.
    initState();
    reinitialize();
    configureDefaultSettings();
}

CXEarthManipulator::CXEarthManipulator(const CXEarthManipulator& rhs)
    : osg::Object(rhs), osg::Callback(rhs), osgGA::CameraManipulator(rhs)
{
    initState();
    // The copy gets its own Settings object, so a later change to one manipulator's limits or
    // bindings does not reach the other. The camera position, the running task and a pending
    // viewpoint are not taken over; they start from the reset values.
    m_settings = new Settings(*rhs.m_settings);
    reinitialize();
}

CXEarthManipulator::~CXEarthManipulator()
{
    // a tether callback left on the camera would call nobody; take it off
    osg::ref_ptr<osg::Camera> camera;
    // Both members are weak references. If the camera or the callback is already gone, its lock
    // fails and there is nothing to remove.
    osg::ref_ptr<CameraPostUpdateCallback> callback;
    if (m_viewCamera.lock(camera) && m_cameraUpdateCallback.lock(callback))
        camera->removeUpdateCallback(callback.get());
}

// Gives the plain members a first value and is called from the constructors alone. reinitialize()
// covers fewer of them: it leaves the center, the frame count and a pending viewpoint alone.
void CXEarthManipulator::initState()
{
    m_needsEstablish = true;
    m_timeLastFrame = m_timeNow = m_deltaT = 0.0;
    m_frameCount = 0;
    m_continuous = false;
    m_continuousDx = m_continuousDy = m_lastContinuousActionTime = 0.0;
    m_pitchMin = m_pitchMax = 0.0;
    m_pagingPause = false;
    m_pendingDurationS = 0.0;
    m_hasPendingViewpoint = false;
    m_settingViewpoint = false;
    m_deltaHeading = m_deltaPitch = m_deltaRange = 0.0;
    m_arcHeight = 0.0;
    m_timeSetViewpoint = m_setViewpointDurationS = m_setViewpointAccel = m_setViewpointAccel2 = 0.0;
    m_homeDurationS = 0.0;
    m_center.set(0, 0, 0);
    m_centerLocalToWorld.makeIdentity();
    m_distance = 1.0;
    m_offsetX = m_offsetY = 0.0;
    m_previousUp.set(0, 0, 0);
    m_vfov = 30.0;
    // Cached from m_vfov, so the two must change together. For 30 degrees it is tan(15 degrees),
    // about 0.268.
    m_tanHalfVfov = std::tan(0.5 * osg::DegreesToRadians(m_vfov));
    m_cameraSettingsRevision = -1;
}

void CXEarthManipulator::reinitialize()
{
    m_distance = 1.0;
    m_offsetX = m_offsetY = 0.0;
    m_continuous = false;
    // A fresh task object drops any motion still running, so a held key or a wheel step does not
    // carry over the reset.
    m_task = new Task();
    m_lastAction = NullAction;
    m_settingViewpoint = false;
    m_deltaT = 0.0;
    // A pending viewpoint stays: one given before the view had its scene is
    // applied when the scene comes (setNode runs this first).
    m_lastPointOnEarth.set(0, 0, 0);
    m_arcHeight = 0.0;
    m_vfov = 30.0;
    m_tanHalfVfov = std::tan(0.5 * osg::DegreesToRadians(m_vfov));
    // These limits are kept in radians and apart from the pitch limits in Settings.
    // setTourismMode() changes this pair and leaves the Settings pair alone.
    m_pitchMin = osg::DegreesToRadians(-89.9);
    m_pitchMax = osg::DegreesToRadians(-1.0);
    m_needsEstablish = true;
}

void CXEarthManipulator::configureDefaultSettings()
{
    m_settings = new Settings();
    Settings* s = m_settings.get();
    s->bindKey(ACTION_HOME, GEA::KEY_Space);
    s->bindMouse(ACTION_PAN, GEA::LEFT_MOUSE_BUTTON);
    ActionOptions continuous;
    continuous.add(OPTION_CONTINUOUS, true);
    // With the continuous option the drag sets a speed instead of a distance: the zoom goes on
    // while the button is held, even if the mouse rests.
    s->bindMouse(ACTION_ZOOM, GEA::RIGHT_MOUSE_BUTTON, 0, continuous);
    s->bindMouse(ACTION_ROTATE, GEA::MIDDLE_MOUSE_BUTTON);
    s->bindMouse(ACTION_ROTATE, GEA::LEFT_MOUSE_BUTTON | GEA::RIGHT_MOUSE_BUTTON);
    s->bindScroll(ACTION_ZOOM_IN, GEA::SCROLL_DOWN);
    s->bindScroll(ACTION_ZOOM_OUT, GEA::SCROLL_UP);
    s->bindKey(ACTION_PAN_LEFT, GEA::KEY_Left);
    s->bindKey(ACTION_PAN_RIGHT, GEA::KEY_Right);
    s->bindKey(ACTION_PAN_UP, GEA::KEY_Up);
    s->bindKey(ACTION_PAN_DOWN, GEA::KEY_Down);
    ActionOptions near, far;
    near.add(OPTION_GOTO_RANGE_FACTOR, 0.4);
    far.add(OPTION_GOTO_RANGE_FACTOR, 2.5);
    s->bindMouseDoubleClick(ACTION_GOTO, GEA::LEFT_MOUSE_BUTTON, 0, near);
    s->bindMouseDoubleClick(ACTION_GOTO, GEA::RIGHT_MOUSE_BUTTON, 0, far);
    // MODKEY_CTRL covers both Ctrl keys, so this call adds an entry for the left key, the right
    // key and both together.
    s->bindMouseDoubleClick(ACTION_GOTO, GEA::LEFT_MOUSE_BUTTON, GEA::MODKEY_CTRL, far);
    s->setLockAzimuthWhilePanning(true);
}

// A null argument brings back the default settings. Otherwise the object is shared with the
// caller, not copied, so later changes made through either side are seen by both.
void CXEarthManipulator::applySettings(Settings* settings)
{
    if (settings)
        m_settings = settings;
    else
        configureDefaultSettings();
    // Motion begun under the old settings stops here. Dropping the stored mouse events also keeps
    // the next drag from measuring its delta against an event from before the change.
    m_task->_type = Task::TASK_NONE;
    flushMouseEventStack();
    double pitch;
    getLocalEulerAngles(nullptr, &pitch);
    pitch = osg::RadiansToDegrees(pitch);
    // The angle arrives in radians and is converted before this, since the limits are in degrees.
    // With the default limits of -89.9 and -10, a pitch of -5 becomes -10 and the viewpoint is set
    // again with zero duration. A pitch inside the limits comes back unchanged, so the exact
    // comparison below is enough to skip that step.
    const double clamped = osg::clampBetween(pitch, m_settings->getMinPitch(), m_settings->getMaxPitch());
    setDistance(m_distance);
    if (clamped != pitch) {
        const CXViewport vp = getViewpoint();
        setViewpoint(CXViewport(vp.getFocalPoint(), vp.getHeading(), clamped, vp.getRange()), 0.0);
    }
}

// Writes the distance limits into the current Settings object, so whoever shares that object sees
// them too. A mode other than the two tested here changes nothing.
void CXEarthManipulator::setTourismMode(TourismMode mode)
{
    if (mode == TOURISM_UNDERGROUND) {
        m_settings->setMinMaxDistance(-15.0, DBL_MAX);
        m_pitchMin = osg::DegreesToRadians(-180.0);
        m_pitchMax = osg::DegreesToRadians(180.0);
    } else if (mode == TOURISM_UPGROUND) {
        m_settings->setMinMaxDistance(1.0, DBL_MAX);
        m_pitchMin = osg::DegreesToRadians(-89.9);
        m_pitchMax = osg::DegreesToRadians(-1.0);
    }
}

void CXEarthManipulator::changeManipulatorState()
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_pagingMutex);
    // Reading and flipping the flag must happen under one lock, or two simultaneous calls could
    // both read the same value and one toggle would be lost.
    m_pagingPause = !m_pagingPause;
}

bool CXEarthManipulator::isPagingPaused() const
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_pagingMutex);
    return m_pagingPause;
}

// The clock must count in seconds, because its differences are used as task durations and frame
// times. An empty function brings back the OSG timer.
void CXEarthManipulator::setTimeSource(std::function<double()> clock)
{
    m_clock = std::move(clock);
}

double CXEarthManipulator::now() const
{
    return m_clock ? m_clock() : osg::Timer::instance()->time_s();
}

void CXEarthManipulator::init(const osgGA::GUIEventAdapter&, osgGA::GUIActionAdapter&)
{
    {
        // The inner block releases the mutex before the mouse events are flushed, so the lock
        // covers just the flag.
        OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_pagingMutex);
        m_pagingPause = false;
    }
    flushMouseEventStack();
}

void CXEarthManipulator::setPagerAccepts(osgGA::GUIActionAdapter& aa, bool accept)
{
    // Does nothing if the adapter has no view, if the view is not an osgViewer::View, or if it has
    // no pager.
    if (auto* view = dynamic_cast<osgViewer::View*>(aa.asView()))
        if (osgDB::DatabasePager* pager = view->getDatabasePager())
            pager->setAcceptNewDatabaseRequests(accept);
}

// ---------------------------------------------------------------- events
bool CXEarthManipulator::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!established())
        return false;
    osg::View* view = aa.asView();
    if (view)
        updateCamera(view->getCamera());

    // Input events start or steer motion; frame events carry it out. This branch comes before the
    // handled test below, so a motion in progress goes on even if another handler took the frame.
    // It returns false to let other handlers see the frame as well.
    if (ea.getEventType() == GEA::FRAME) {
        m_timeLastFrame = m_timeNow;
        m_timeNow = now();
        m_deltaT = m_timeNow - m_timeLastFrame;
        if (m_hasPendingViewpoint && nodeAlive()) {
            m_hasPendingViewpoint = false;
            setViewpoint(m_pendingViewpoint, m_pendingDurationS);
            aa.requestRedraw();
        } else if (m_settingViewpoint && nodeAlive()) {
            // During the first two frames the start time is moved up to the present, so time spent
            // before they are drawn does not eat into the transition.
            if (m_frameCount < 2)
                m_timeSetViewpoint = m_timeNow;
            updateSetViewpoint();
            aa.requestContinuousUpdate(m_settingViewpoint);
        }
        if (m_continuous) {
            // A held but resting mouse sends no drag events, so the motion is repeated from
            // m_lastAction, which the last drag stored at the end of handle().
            handleContinuousAction(m_lastAction, view);
            aa.requestRedraw();
        } else {
            // Clears the speed built up by a finished drag. Otherwise the next continuous drag
            // would start at the old speed.
            m_continuousDx = m_continuousDy = 0.0;
        }
        if (m_task->_type != Task::TASK_NONE) {
            if (serviceTask()) {
                aa.requestContinuousUpdate(true);
            } else {
                aa.requestContinuousUpdate(false);
                aa.requestRedraw();
            }
        }
        ++m_frameCount;
        return false;
    }

    if (ea.getHandled())
        return false;
    Action action = NullAction;
    m_timeNow = now();

    osg::ref_ptr<osg::Node> tether;
    // Runs before the event is dispatched, so the input that breaks the tether also goes on to
    // perform its own action. An unbound input looks up as NullAction.
    if (m_tetherNode.lock(tether) && !m_settings->getBreakTetherActions().empty()) {
        const Action& bound = m_settings->getAction(ea.getEventType(), ea.getButtonMask(), ea.getModKeyMask());
        const ActionTypeVector& breaking = m_settings->getBreakTetherActions();
        if (std::find(breaking.begin(), breaking.end(), bound._type) != breaking.end())
            setTetherNode(nullptr);
    }

    const bool pagingPause = m_pagingPause; // read without the lock; a change shows at the next event
    bool handled = true;
    switch (ea.getEventType()) {
    case GEA::PUSH:
        // Old events go first, so the press becomes the sole stored event and the first drag is
        // measured from it.
        resetMouse(aa);
        addMouseEvent(ea);
        // Kept for release and double click, which look up their binding with the masks of the
        // press: by the time of a release, the button is no longer in the event's own mask.
        // resetMouse() does not clear it.
        m_mouseDownEvent = &ea;
        aa.requestRedraw();
        break;
    case GEA::RELEASE:
        // The end of a continuous drag is tested first, so it is not taken for a click, however
        // little the mouse moved.
        if (m_continuous) {
            m_continuous = false;
        } else if (isMouseClick(&ea)) {
            addMouseEvent(ea);
            if (m_mouseDownEvent.valid()) {
                action = m_settings->getAction(EVENT_MOUSE_CLICK, m_mouseDownEvent->getButtonMask(),
                                               m_mouseDownEvent->getModKeyMask());
                if (handlePointAction(action, ea.getX(), ea.getY(), view))
                    aa.requestRedraw();
            }
            resetMouse(aa);
        } else {
            resetMouse(aa);
            addMouseEvent(ea);
        }
        // Paging requests are accepted again after each release, whichever branch ran, to undo a
        // stop made during the drag.
        setPagerAccepts(aa, true);
        break;
    case GEA::DOUBLECLICK:
        m_continuous = false;
        addMouseEvent(ea);
        if (m_mouseDownEvent.valid()) {
            action = m_settings->getAction(GEA::DOUBLECLICK, m_mouseDownEvent->getButtonMask(),
                                           m_mouseDownEvent->getModKeyMask());
            if (handlePointAction(action, ea.getX(), ea.getY(), view))
                aa.requestRedraw();
            resetMouse(aa);
        } else {
            handled = false;
        }
        break;
    case GEA::MOVE:
        if (ea.getButton() == GEA::RIGHT_MOUSE_BUTTON)
            setPagerAccepts(aa, false);
        handled = false;
        break;
    case GEA::DRAG: {
        if (pagingPause)
            setPagerAccepts(aa, false);
        action = m_settings->getAction(GEA::DRAG, ea.getButtonMask(), ea.getModKeyMask());
        addMouseEvent(ea);
        const bool wasContinuous = m_continuous;
        // Must be set before handleMouseAction(), which reads it to choose between adding to the
        // speed and moving at once.
        m_continuous = action.getBoolOption(OPTION_CONTINUOUS, false);
        if (handleMouseAction(action, view))
            aa.requestRedraw();
        // Stamps the time only when the continuous motion begins. Without this, the first frame
        // would multiply the speed by all the time since the previous continuous drag and the
        // camera would jump.
        if (m_continuous && !wasContinuous)
            m_lastContinuousActionTime = m_timeNow;
        aa.requestContinuousUpdate(m_continuous);
        break;
    }
    case GEA::KEYDOWN:
        // The modifier keys have codes from KEY_Shift_L upwards. Leaving them out means that
        // pressing Ctrl or Shift alone does not reset the mouse in the middle of a drag.
        if (ea.getKey() < GEA::KEY_Shift_L) {
            resetMouse(aa);
            action = m_settings->getAction(GEA::KEYDOWN, ea.getKey(), ea.getModKeyMask());
            // The practically endless duration keeps the motion running while the key is held; the
            // KEYUP case ends it.
            if (handleKeyboardAction(action, DBL_MAX))
                aa.requestRedraw();
        } else {
            handled = false;
        }
        break;
    case GEA::KEYUP:
        resetMouse(aa);
        m_task->_type = Task::TASK_NONE;
        break;
    case GEA::SCROLL:
        resetMouse(aa);
        if (pagingPause)
            setPagerAccepts(aa, false);
        addMouseEvent(ea);
        action = m_settings->getAction(GEA::SCROLL, ea.getScrollingMotion(), ea.getModKeyMask());
        // A wheel step has no release event, so its motion is given a fixed length of 0.2 seconds.
        if (handleScrollAction(action, 0.2))
            aa.requestRedraw();
        if (pagingPause)
            setPagerAccepts(aa, true);
        break;
    default:
        handled = false;
        break;
    }

    // A task advances on frame events, so frames must keep coming until it ends. This comes after
    // the switch because resetMouse(), called in several cases, turns continuous updates off.
    if (m_task->_type != Task::TASK_NONE)
        aa.requestContinuousUpdate(true);
    // Unbound input does not overwrite the stored action, which the frame branch needs for
    // continuous motion.
    if (handled && action._type != ACTION_NULL)
        m_lastAction = action;
    return handled;
}

// Pan, rotate and zoom do not move the camera here; they load the single task, which serviceTask()
// plays out on later frames. A new action therefore replaces the running one instead of adding to
// it. Home ignores the deltas and the duration passed in and uses its own.
bool CXEarthManipulator::handleAction(const Action& action, double dx, double dy, double durationS)
{
    switch (action._type) {
    case ACTION_HOME:
        if (m_homeViewpoint.isSet())
            setViewpoint(m_homeViewpoint.get(), m_homeDurationS);
        return true;
    case ACTION_PAN:
    case ACTION_PAN_LEFT:
    case ACTION_PAN_RIGHT:
    case ACTION_PAN_UP:
    case ACTION_PAN_DOWN:
        m_task->set(Task::TASK_PAN, dx, dy, durationS, m_timeNow);
        return true;
    case ACTION_ROTATE:
    case ACTION_ROTATE_LEFT:
    case ACTION_ROTATE_RIGHT:
    case ACTION_ROTATE_UP:
    case ACTION_ROTATE_DOWN:
        m_task->set(Task::TASK_ROTATE, dx, dy, durationS, m_timeNow);
        return true;
    case ACTION_ZOOM:
    case ACTION_ZOOM_IN:
    case ACTION_ZOOM_OUT:
        m_task->set(Task::TASK_ZOOM, dx, dy, durationS, m_timeNow);
        return true;
    default:
        return false;
    }
}

bool CXEarthManipulator::handleMouseAction(const Action& action, osg::View* view)
{
    // The first event after a reset has no predecessor, so there is no delta yet and nothing
    // moves.
    if (!m_eventT0.valid() || !m_eventT1.valid())
        return false;
    double dx = m_eventT0->getXnormalized() - m_eventT1->getXnormalized();
    double dy = m_eventT0->getYnormalized() - m_eventT1->getYnormalized();
    if (dx == 0.0 && dy == 0.0)
        return false;
    dx *= m_settings->getMouseSensitivity();
    dy *= m_settings->getMouseSensitivity();
    applyOptionsToDeltas(action, dx, dy);
    if (m_continuous) {
        // Each drag event adds to a speed that handleContinuousAction() applies per frame period.
        // A delta of 0.1 adds 0.001, so moving the mouse back by the same amount takes the speed
        // back down.
        m_continuousDx += dx * 0.01;
        m_continuousDy += dy * 0.01;
    } else {
        handleMovementAction(action._type, dx, dy, view);
    }
    return true;
}

bool CXEarthManipulator::handleMouseClickAction(const Action&)
{
    return false;
}

// The deltas are rates per second, because serviceTask() multiplies them by elapsed time. At
// sensitivity 1 the left arrow gives dx = 1, which pans by 0.02 over a step of 0.02 seconds.
bool CXEarthManipulator::handleKeyboardAction(const Action& action, double durationS)
{
    double dx, dy;
    directionDeltas(action, dx, dy);
    dx *= m_settings->getKeyboardSensitivity();
    dy *= m_settings->getKeyboardSensitivity();
    applyOptionsToDeltas(action, dx, dy);
    return handleAction(action, dx, dy, durationS);
}

bool CXEarthManipulator::handleScrollAction(const Action& action, double durationS)
{
    // At sensitivity 1, a zoom-in step gives dy = -1 * 1.5 = -1.5 per second. Over the 0.2 seconds
    // handle() asks for, that comes to about -0.3 in total.
    const double scrollFactor = 1.5;
    double dx, dy;
    directionDeltas(action, dx, dy);
    dx *= scrollFactor * m_settings->getScrollSensitivity();
    dy *= scrollFactor * m_settings->getScrollSensitivity();
    applyOptionsToDeltas(action, dx, dy);
    return handleAction(action, dx, dy, durationS);
}

bool CXEarthManipulator::handlePointAction(const Action&, float, float, osg::View*)
{
    return true; // a go-to moves nothing
}

void CXEarthManipulator::handleContinuousAction(const Action& action, osg::View* view)
{
    // Counts how many 1/60 second periods have passed, so the speed does not depend on the frame
    // rate. At 30 frames a second the factor is about 2, and a stored speed of 0.001 moves by
    // 0.002.
    const double factor = (m_timeNow - m_lastContinuousActionTime) / FRAME_PERIOD;
    m_lastContinuousActionTime = m_timeNow;
    handleMovementAction(action._type, m_continuousDx * factor, m_continuousDy * factor, view);
}

// Moves the camera at once, for mouse drags and continuous motion. Directional types such as
// ACTION_PAN_LEFT fall to the default and do nothing here; they go through handleAction() and the
// task.
void CXEarthManipulator::handleMovementAction(const ActionType& type, double dx, double dy, osg::View* view)
{
    switch (type) {
    case ACTION_PAN:
        pan(dx, dy);
        break;
    case ACTION_ROTATE:
        // Keeps the larger axis and drops the other; on a tie the vertical one stays. An ordinary
        // drag is not restricted by this setting.
        if (m_continuous && m_settings->getSingleAxisRotation()) {
            if (std::fabs(dx) > std::fabs(dy))
                dy = 0.0;
            else
                dx = 0.0;
        }
        rotate(dx, dy);
        break;
    case ACTION_ZOOM:
        zoom(dx, dy);
        break;
    case ACTION_EARTH_DRAG:
        drag(dx, dy, view);
        break;
    default:
        break;
    }
}

void CXEarthManipulator::applyOptionsToDeltas(const Action& action, double& dx, double& dy)
{
    dx *= action.getDoubleOption(OPTION_SCALE_X, 1.0);
    dy *= action.getDoubleOption(OPTION_SCALE_Y, 1.0);
    // Compares the axes after scaling, so the scale options can decide which one survives. With dx
    // = 0.3, dy = 0.2 and a y scale of 2, dy becomes 0.4 and dx is dropped.
    if (action.getBoolOption(OPTION_SINGLE_AXIS, false)) {
        if (std::fabs(dx) > std::fabs(dy))
            dy = 0.0;
        else
            dx = 0.0;
    }
}

bool CXEarthManipulator::serviceTask()
{
    if (m_task->_type != Task::TASK_NONE) {
        // Measured from the task's own last step and not from m_deltaT, because input events
        // between frames also move m_timeNow and would shorten that interval.
        const double dt = m_timeNow - m_task->_time_last_service;
        switch (m_task->_type) {
        case Task::TASK_PAN: pan(dt * m_task->_dx, dt * m_task->_dy); break;
        case Task::TASK_ROTATE: rotate(dt * m_task->_dx, dt * m_task->_dy); break;
        case Task::TASK_ZOOM: zoom(dt * m_task->_dx, dt * m_task->_dy); break;
        default: break;
        }
        // For a held key the duration is DBL_MAX, and taking off a fraction of a second leaves it
        // unchanged in floating point, so such a task does not run out by itself.
        m_task->_duration_s -= dt;
        m_task->_time_last_service = m_timeNow;
        if (m_task->_duration_s <= 0.0)
            m_task->_type = Task::TASK_NONE;
    }
    return m_task->_type != Task::TASK_NONE;
}

// Keeps the two newest events, T0 the latest and T1 the one before. The order of the assignments
// matters: the other way round, both would point to the new event and each delta would be zero.
void CXEarthManipulator::addMouseEvent(const osgGA::GUIEventAdapter& ea)
{
    m_eventT1 = m_eventT0;
    m_eventT0 = &ea;
}

void CXEarthManipulator::flushMouseEventStack()
{
    m_eventT0 = nullptr;
    m_eventT1 = nullptr;
}

// Ends continuous motion along with the stored events, but leaves a running task alone; the KEYUP
// case stops that separately.
void CXEarthManipulator::resetMouse(osgGA::GUIActionAdapter& aa)
{
    flushMouseEventStack();
    aa.requestContinuousUpdate(false);
    m_continuous = false;
    m_lastPointOnEarth.set(0, 0, 0);
}

bool CXEarthManipulator::isMouseClick(const osgGA::GUIEventAdapter* up) const
{
    if (!up || !m_mouseDownEvent.valid())
        return false;
    const float velocity = 0.1f;
    const float dx = up->getXnormalized() - m_mouseDownEvent->getXnormalized();
    const float dy = up->getYnormalized() - m_mouseDownEvent->getYnormalized();
    const float len = std::sqrt(dx * dx + dy * dy);
    const float dt = static_cast<float>(up->getTime() - m_mouseDownEvent->getTime());
    // Compares the distance with what a speed of 0.1 normalized units per second would cover. A
    // press of 0.2 seconds allows less than 0.02, so a shift of 0.01 is a click and one of 0.05 is
    // a drag. With no time between the events the result is false, even without movement.
    return len < dt * velocity;
}

bool CXEarthManipulator::isMouseMoving() const
{
    if (!m_eventT0.valid() || !m_eventT1.valid())
        return false;
    const float velocity = 0.1f;
    const float dx = m_eventT0->getXnormalized() - m_eventT1->getXnormalized();
    const float dy = m_eventT0->getYnormalized() - m_eventT1->getYnormalized();
    // Uses the same speed limit as isMouseClick(), over the last frame interval: at 0.02 seconds
    // the mouse must have moved more than 0.002.
    return std::sqrt(dx * dx + dy * dy) > m_deltaT * velocity;
}
