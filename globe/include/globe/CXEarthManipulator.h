// The globe viewer's own camera manipulator. It orbits a focal point in
// world coordinates: over a flat scene (no map) the local frame is the
// identity, +Z up, heading 0 along +Y and 90 along +X; whenever the scene
// holds a map node (or a coordinate system node with an ellipsoid) the
// local frame is the ellipsoid's east-north-up frame at the focal point.
// Negative pitch looks down; the range is the eye's distance in world units.
//
// Mouse, keys and wheel go through bindings in its settings (left drag
// pans, middle or left+right drag rotates, right drag sets a zoom speed,
// the wheel and the arrow keys start short tasks, space flies home).
// Viewpoints jump or fly with timed (optionally arced) transitions; a
// tether node can be followed; two tourism modes set the distance and pitch
// limits for going under ground; a paging pause stops the database pager
// while the mouse drags or the wheel turns.
#pragma once

#include <globe/CXRevisioned.h>
#include <globe/CXViewport.h>
#include <globe/GlobeExport.h>

#include <OpenThreads/Mutex>
#include <osg/Camera>
#include <osg/CoordinateSystemNode>
#include <osg/ObserverNodePath>
#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>

#include <functional>
#include <list>
#include <map>
#include <vector>

class GLOBE_EXPORT CXEarthManipulator : public osgGA::CameraManipulator
{
public:
    enum ActionType
    {
        ACTION_NULL, ACTION_HOME, ACTION_GOTO, ACTION_PAN, ACTION_PAN_LEFT, ACTION_PAN_RIGHT, ACTION_PAN_UP,
        ACTION_PAN_DOWN, ACTION_ROTATE, ACTION_ROTATE_LEFT, ACTION_ROTATE_RIGHT, ACTION_ROTATE_UP, ACTION_ROTATE_DOWN,
        ACTION_ZOOM, ACTION_ZOOM_IN, ACTION_ZOOM_OUT, ACTION_EARTH_DRAG
    };
    enum Direction { DIR_NA, DIR_LEFT, DIR_RIGHT, DIR_UP, DIR_DOWN };
    enum ActionOptionType
    {
        OPTION_SCALE_X, OPTION_SCALE_Y, OPTION_CONTINUOUS, OPTION_SINGLE_AXIS, OPTION_GOTO_RANGE_FACTOR
    };
    enum TetherMode { TETHER_CENTER, TETHER_CENTER_AND_ROTATION, TETHER_CENTER_AND_HEADING };
    enum CameraProjection { PROJ_PERSPECTIVE, PROJ_ORTHOGRAPHIC };
    enum TourismMode { TOURISM_UNDERGROUND = 0, TOURISM_UPGROUND = 1 };
    // The click pseudo event of the bindings.
    enum { EVENT_MOUSE_CLICK = 0x20000 };

    struct GLOBE_EXPORT ActionOption
    {
        ActionOption(int option, bool value) : m_option(option), m_bool(value), m_double(0.0) {}
        ActionOption(int option, double value) : m_option(option), m_bool(false), m_double(value) {}
        int option() const { return m_option; }
        bool boolValue() const { return m_bool; }
        double doubleValue() const { return m_double; }

    private:
        int m_option;
        bool m_bool;
        double m_double;
    };

    struct GLOBE_EXPORT ActionOptions : public std::vector<ActionOption>
    {
        void add(int option, bool value) { push_back(ActionOption(option, value)); }
        void add(int option, double value) { push_back(ActionOption(option, value)); }
    };

    struct GLOBE_EXPORT Action
    {
        Action(ActionType type = ACTION_NULL);
        Action(ActionType type, const ActionOptions& options);
        bool getBoolOption(int option, bool defaultValue) const;
        double getDoubleOption(int option, double defaultValue) const;
        ActionType _type;
        Direction _dir;
        ActionOptions _options;
    };
    static const Action NullAction;

    struct GLOBE_EXPORT InputSpec
    {
        InputSpec(int eventType, int inputMask, int modKeyMask)
            : _event_type(eventType), _input_mask(inputMask), _modkey_mask(modKeyMask)
        {
        }
        bool operator<(const InputSpec& rhs) const;
        int _event_type;
        int _input_mask;
        int _modkey_mask;
    };
    typedef std::map<InputSpec, Action> ActionBindings;
    typedef std::vector<ActionType> ActionTypeVector;

    class GLOBE_EXPORT Settings : public CXRevisioned<osg::Referenced>
    {
    public:
        Settings();
        // Copies every setting except the break-tether actions.
        Settings(const Settings& rhs);

        // Stores the action under the input description and under each modifier variant
        // (left, right or both of a pair).
        void bind(const InputSpec& spec, const Action& action);
        void bindMouse(ActionType action, int buttonMask, int modKeyMask = 0,
                       const ActionOptions& options = ActionOptions());
        void bindMouseDoubleClick(ActionType action, int buttonMask, int modKeyMask = 0,
                                  const ActionOptions& options = ActionOptions());
        void bindKey(ActionType action, int key, int modKeyMask = 0, const ActionOptions& options = ActionOptions());
        void bindScroll(ActionType action, int scrollingMotion, int modKeyMask = 0,
                        const ActionOptions& options = ActionOptions());
        void expandSpec(const InputSpec& spec, std::list<InputSpec>& output) const;
        // The bound action (Num Lock and Caps Lock ignored), or NullAction.
        const Action& getAction(int eventType, int inputMask, int modKeyMask) const;
        const ActionBindings& getBindings() const { return m_bindings; }

        void setSingleAxisRotation(bool value) { m_singleAxisRotation = value; markDirty(); }
        bool getSingleAxisRotation() const { return m_singleAxisRotation; }
        void setLockAzimuthWhilePanning(bool value) { m_lockAzimuthWhilePanning = value; }
        bool getLockAzimuthWhilePanning() const { return m_lockAzimuthWhilePanning; }
        void setMouseSensitivity(double value) { m_mouseSensitivity = value; markDirty(); }
        double getMouseSensitivity() const { return m_mouseSensitivity; }
        void setKeyboardSensitivity(double value) { m_keyboardSensitivity = value; markDirty(); }
        double getKeyboardSensitivity() const { return m_keyboardSensitivity; }
        void setScrollSensitivity(double value) { m_scrollSensitivity = value; markDirty(); }
        double getScrollSensitivity() const { return m_scrollSensitivity; }
        // Degrees; viewpoints given directly are clamped into these.
        void setMinMaxPitch(double minPitch, double maxPitch);
        double getMinPitch() const { return m_minPitch; }
        double getMaxPitch() const { return m_maxPitch; }
        // World units; the offsets bound panning while tethered.
        void setMaxOffset(double maxXOffset, double maxYOffset);
        double getMaxXOffset() const { return m_maxXOffset; }
        double getMaxYOffset() const { return m_maxYOffset; }
        void setMinMaxDistance(double minDistance, double maxDistance);
        double getMinDistance() const { return m_minDistance; }
        double getMaxDistance() const { return m_maxDistance; }
        void setTetherMode(TetherMode mode) { m_tetherMode = mode; markDirty(); }
        TetherMode getTetherMode() const { return m_tetherMode; }
        ActionTypeVector& getBreakTetherActions() { return m_breakTetherActions; }
        const ActionTypeVector& getBreakTetherActions() const { return m_breakTetherActions; }
        void setArcViewpointTransitions(bool value) { m_arcViewpointTransitions = value; markDirty(); }
        bool getArcViewpointTransitions() const { return m_arcViewpointTransitions; }
        // Carried for callers that set them; transitions last exactly the
        // duration given to setViewpoint.
        void setAutoViewpointDurationEnabled(bool value) { m_autoViewpointDuration = value; markDirty(); }
        bool getAutoViewpointDurationEnabled() const { return m_autoViewpointDuration; }
        void setAutoViewpointDurationLimits(double minSeconds, double maxSeconds);
        double getMinViewpointDuration() const { return m_minViewpointDuration; }
        double getMaxViewpointDuration() const { return m_maxViewpointDuration; }
        void setCameraProjection(CameraProjection projection) { m_cameraProjection = projection; markDirty(); }
        CameraProjection getCameraProjection() const { return m_cameraProjection; }
        // Pixels by which the projection centre is shifted.
        void setCameraFrustumOffsets(short x, short y);
        short getCameraFrustumOffsetX() const { return m_frustumOffsetX; }
        short getCameraFrustumOffsetY() const { return m_frustumOffsetY; }

    protected:
        ~Settings() override = default;

    private:
        ActionBindings m_bindings;
        bool m_singleAxisRotation;
        bool m_lockAzimuthWhilePanning;
        double m_mouseSensitivity, m_keyboardSensitivity, m_scrollSensitivity;
        double m_minPitch, m_maxPitch;
        double m_maxXOffset, m_maxYOffset;
        double m_minDistance, m_maxDistance;
        TetherMode m_tetherMode;
        ActionTypeVector m_breakTetherActions;
        bool m_arcViewpointTransitions;
        bool m_autoViewpointDuration;
        double m_minViewpointDuration, m_maxViewpointDuration;
        CameraProjection m_cameraProjection;
        short m_frustumOffsetX, m_frustumOffsetY;
    };

    // A motion that runs for a while, stepped on every frame.
    struct GLOBE_EXPORT Task : public osg::Referenced
    {
        enum TaskType { TASK_NONE, TASK_PAN, TASK_ROTATE, TASK_ZOOM };
        Task() : _type(TASK_NONE), _dx(0), _dy(0), _duration_s(0), _time_last_service(0) {}
        void set(TaskType type, double dx, double dy, double duration, double now)
        {
            _type = type;
            _dx = dx;
            _dy = dy;
            _duration_s = duration;
            _time_last_service = now;
        }
        TaskType _type;
        double _dx, _dy;           // rates per second
        double _duration_s;        // seconds left
        double _time_last_service; // frame time of the last step
    };

    // Calls postUpdate (the tether) on every update of the view camera. It
    // holds its manipulator weakly: a manipulator that has gone is not called.
    struct GLOBE_EXPORT CameraPostUpdateCallback : public osg::NodeCallback
    {
        explicit CameraPostUpdateCallback(CXEarthManipulator* m) : _m(m) {}
        void operator()(osg::Node* node, osg::NodeVisitor* nv) override;
        osg::observer_ptr<CXEarthManipulator> _m;
    };

    CXEarthManipulator();
    CXEarthManipulator(const CXEarthManipulator& rhs);
    const char* className() const override { return "CXEarthManipulator"; }

    // Settings
    void configureDefaultSettings();
    void applySettings(Settings* settings);
    Settings* getSettings() const { return m_settings.get(); }
    void reinitialize();
    // Under ground: distance from -15, pitch -180..180 degrees; above ground:
    // distance from 1, pitch -89.9..-1 degrees. Other values change nothing.
    void setTourismMode(TourismMode mode);
    // The pitch range of rotation, in radians.
    double getPitchMin() const { return m_pitchMin; }
    double getPitchMax() const { return m_pitchMax; }
    // Inverts the paging pause under the manipulator's lock.
    void changeManipulatorState();
    bool isPagingPaused() const;
    // The clock of frames and transitions (seconds); osg::Timer's by default.
    void setTimeSource(std::function<double()> now);

    // Viewpoints
    virtual void setViewpoint(const CXViewport& vp, double durationS = 0.0);
    CXViewport getViewpoint() const;
    void updateSetViewpoint();
    void cancelViewpointTransition() { m_settingViewpoint = false; }
    bool isSettingViewpoint() const { return m_settingViewpoint; }
    void setHomeViewpoint(const CXViewport& vp, double durationS = 0.0);
    const CXOptional<CXViewport>& getHomeViewpoint() const { return m_homeViewpoint; }
    bool established();

    // Tethering
    void setTetherNode(osg::Node* node);
    osg::Node* getTetherNode() const;
    void updateTether();

    // Camera model
    void setByLookAt(const osg::Vec3d& eye, const osg::Vec3d& center, const osg::Vec3d& up);
    void setCenter(const osg::Vec3d& center);
    const osg::Vec3d& getCenter() const { return m_center; }
    void setDistance(double distance);
    double getDistance() const { return m_distance; }
    const osg::Quat& getRotation() const { return m_rotation; }
    void setRotation(const osg::Quat& rotation) { m_rotation = rotation; }
    osg::Matrixd getRotation(const osg::Vec3d& point) const;
    osg::Quat makeCenterRotation(const osg::Vec3d& point) const;
    bool recalculateCenter();
    bool recalculateCenter(const osg::Matrixd& frame);
    void recalculateRoll();
    void getLocalEulerAngles(double* azimuth, double* pitch) const;
    // The local frame at a world point (identity over a flat scene).
    osg::Matrixd localFrame(const osg::Vec3d& point) const;
    bool intersect(const osg::Vec3d& start, const osg::Vec3d& end, osg::Vec3d& hit) const;
    bool screenToWorld(float x, float y, osg::View* view, osg::Vec3d& out) const;

    // Motions
    virtual void pan(double dx, double dy);
    virtual void rotate(double dx, double dy);
    virtual void zoom(double dx, double dy);
    virtual void drag(double dx, double dy, osg::View* view);

    // osgGA
    void getUsage(osg::ApplicationUsage&) const override {}
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void setByMatrix(const osg::Matrixd& matrix) override;
    void setByInverseMatrix(const osg::Matrixd& matrix) override;
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    osgUtil::SceneView::FusionDistanceMode getFusionDistanceMode() const override;
    float getFusionDistanceValue() const override { return static_cast<float>(m_distance); }
    void setNode(osg::Node* node) override;
    osg::Node* getNode() override;
    const osg::Node* getNode() const override;
    void home(double currentTime) override;
    void home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void init(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void computeHomePosition(const osg::Camera* camera = nullptr, bool useBoundingBox = false) override;

    // Event machinery
    bool handleAction(const Action& action, double dx, double dy, double durationS);
    virtual bool handleMouseAction(const Action& action, osg::View* view);
    virtual bool handleMouseClickAction(const Action& action);
    virtual bool handleKeyboardAction(const Action& action, double durationS);
    virtual bool handleScrollAction(const Action& action, double durationS);
    virtual bool handlePointAction(const Action& action, float x, float y, osg::View* view);
    virtual void handleContinuousAction(const Action& action, osg::View* view);
    virtual void handleMovementAction(const ActionType& type, double dx, double dy, osg::View* view);
    void applyOptionsToDeltas(const Action& action, double& dx, double& dy);
    bool serviceTask();
    void addMouseEvent(const osgGA::GUIEventAdapter& ea);
    void flushMouseEventStack();
    void resetMouse(osgGA::GUIActionAdapter& aa);
    bool isMouseClick(const osgGA::GUIEventAdapter* mouseUpEvent) const;
    bool isMouseMoving() const;
    const Action& getLastAction() const { return m_lastAction; }
    const Task* getTask() const { return m_task.get(); }

protected:
    ~CXEarthManipulator() override;
    void postUpdate();
    void updateCamera(osg::Camera* camera);

private:
    void initState();
    double now() const;
    void setPagerAccepts(osgGA::GUIActionAdapter& aa, bool accept);
    bool nodeAlive() const;
    // Height above the ellipsoid kept while panning over a globe.
    void keepHeight(osg::Vec3d& point, const osg::Vec3d& reference) const;

    osg::ref_ptr<Settings> m_settings;
    bool m_needsEstablish;
    osg::ref_ptr<const osgGA::GUIEventAdapter> m_eventT0, m_eventT1, m_mouseDownEvent;
    double m_timeLastFrame, m_timeNow, m_deltaT;
    unsigned m_frameCount;
    osg::ref_ptr<Task> m_task;
    bool m_continuous;
    double m_continuousDx, m_continuousDy, m_lastContinuousActionTime;
    Action m_lastAction;
    double m_pitchMin, m_pitchMax;
    bool m_pagingPause;
    mutable OpenThreads::Mutex m_pagingMutex;
    std::function<double()> m_clock;

    // viewpoints
    CXViewport m_pendingViewpoint;
    double m_pendingDurationS;
    bool m_hasPendingViewpoint;
    bool m_settingViewpoint;
    CXViewport m_startViewpoint;
    double m_deltaHeading, m_deltaPitch, m_deltaRange;
    osg::Vec3d m_deltaFocalPoint;
    double m_arcHeight;
    double m_timeSetViewpoint, m_setViewpointDurationS, m_setViewpointAccel, m_setViewpointAccel2;
    CXOptional<CXViewport> m_homeViewpoint;
    double m_homeDurationS;

    // scene
    osg::observer_ptr<osg::Node> m_node;
    osg::observer_ptr<osg::Node> m_csn; // the coordinate system or map node
    osg::ObserverNodePath m_csnObserverPath;
    osg::ref_ptr<const osg::EllipsoidModel> m_ellipsoid; // null: flat scene

    // tether
    osg::observer_ptr<osg::Node> m_tetherNode;
    osg::observer_ptr<osg::Transform> m_tetherTransform;
    osg::Vec3d m_tetherLocalCenter;
    osg::observer_ptr<CameraPostUpdateCallback> m_cameraUpdateCallback;
    osg::observer_ptr<osg::Camera> m_viewCamera;

    // camera
    osg::Vec3d m_center;
    osg::Matrixd m_centerLocalToWorld;
    osg::Quat m_rotation;
    osg::Quat m_centerRotation;
    double m_distance;
    double m_offsetX, m_offsetY;
    osg::Vec3d m_previousUp;
    osg::Vec3d m_lastPointOnEarth;
    double m_vfov, m_tanHalfVfov;
    CXOptional<osg::CullSettings::ComputeNearFarMode> m_savedCNFMode;
    int m_cameraSettingsRevision;
};
