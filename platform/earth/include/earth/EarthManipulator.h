// The globe's camera manipulator. It keeps a focal point on the map, a
// heading, pitch and range in the focal point's local east-north-up frame,
// and moves them by mouse (left drag pans the earth, middle drag rotates,
// right drag and the wheel zoom, space flies home) and by viewpoint
// transitions, animated and optionally arced.
//
// It knows the ground of its map node's terrain (the tiles loaded now): the
// eye never goes below it (terrain avoidance lifts the view), a left drag
// keeps the ground point grabbed under the mouse, and on release the focal
// point settles on the ground under the view centre.
#pragma once

#include <earth/Export.h>
#include <earth/Viewpoint.h>

#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>

#include <algorithm>
#include <map>
#include <tuple>

namespace earth {

class MapNode;

namespace Util {

class EARTH_EXPORT EarthManipulator : public osgGA::CameraManipulator
{
public:
    enum ActionType
    {
        ACTION_NULL = 0, ACTION_HOME, ACTION_GOTO, ACTION_PAN, ACTION_PAN_LEFT, ACTION_PAN_RIGHT, ACTION_PAN_UP,
        ACTION_PAN_DOWN, ACTION_ROTATE, ACTION_ROTATE_LEFT, ACTION_ROTATE_RIGHT, ACTION_ROTATE_UP, ACTION_ROTATE_DOWN,
        ACTION_ZOOM, ACTION_ZOOM_IN, ACTION_ZOOM_OUT, ACTION_EARTH_DRAG
    };
    enum EventType
    {
        EVENT_MOUSE_DRAG = osgGA::GUIEventAdapter::DRAG,
        EVENT_MOUSE_DOUBLE_CLICK = osgGA::GUIEventAdapter::DOUBLECLICK,
        EVENT_SCROLL = osgGA::GUIEventAdapter::SCROLL,
        EVENT_KEY_DOWN = osgGA::GUIEventAdapter::KEYDOWN
    };

    class EARTH_EXPORT Settings : public osg::Referenced
    {
    public:
        Settings();
        void bindMouse(ActionType action, int buttonMask, int modKeyMask = 0);
        void bindMouseDoubleClick(ActionType action, int buttonMask, int modKeyMask = 0);
        void bindScroll(ActionType action, int scrollingMotion, int modKeyMask = 0);
        void bindKey(ActionType action, int key, int modKeyMask = 0);
        // The action bound to an event (ACTION_NULL when none).
        ActionType getAction(int eventType, int inputMask, int modKeyMask) const;

        void setMinMaxDistance(double minDistance, double maxDistance);
        double getMinDistance() const { return _minDistance; }
        double getMaxDistance() const { return _maxDistance; }
        void setMinMaxPitch(double minPitch, double maxPitch);
        double getMinPitch() const { return _minPitch; }
        double getMaxPitch() const { return _maxPitch; }
        void setArcViewpointTransitions(bool value) { _arc = value; }
        bool getArcViewpointTransitions() const { return _arc; }
        void setMouseSensitivity(double value) { _sensitivity = value; }
        double getMouseSensitivity() const { return _sensitivity; }
        // Keep the eye at least this many metres above the terrain.
        void setTerrainAvoidanceEnabled(bool value) { _avoid = value; }
        bool getTerrainAvoidanceEnabled() const { return _avoid; }
        void setTerrainAvoidanceMinimumDistance(double metres) { _clearance = std::max(0.0, metres); }
        double getTerrainAvoidanceMinimumDistance() const { return _clearance; }

    private:
        std::map<std::tuple<int, int, int>, ActionType> _bindings;
        double _minDistance = 1.0, _maxDistance = 1e10;
        double _minPitch = -90.0, _maxPitch = -10.0;
        double _sensitivity = 1.0;
        bool _arc = false;
        bool _avoid = true;
        double _clearance = 1.0;
    };

    EarthManipulator();

    Settings* getSettings() const { return _settings.get(); }
    void applySettings(Settings* settings);

    void setNode(osg::Node* node) override;
    osg::Node* getNode() override;
    const osg::Node* getNode() const override;

    // Jumps (duration 0) or flies to a viewpoint.
    void setViewpoint(const Viewpoint& vp, double duration_s = 0.0);
    Viewpoint getViewpoint() const;
    bool isSettingViewpoint() const { return _transition; }
    void cancelViewpointTransition() { _transition = false; }

    void setHomeViewpoint(const Viewpoint& vp, double duration_s = 0.0);
    const Viewpoint& getHomeViewpoint() const { return _home; }

    // osgGA interface
    void setByMatrix(const osg::Matrixd& matrix) override;
    void setByInverseMatrix(const osg::Matrixd& matrix) override;
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    void home(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void home(double duration_s) override;
    void init(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // Lifts the eye above the terrain about to be drawn, then sets the view.
    void updateCamera(osg::Camera& camera) override;

    // Where a segment (world coordinates) first meets the map node's
    // terrain; false without a map node or a hit.
    bool intersectTerrain(const osg::Vec3d& start, const osg::Vec3d& end, osg::Vec3d& hit) const;

    const char* className() const override { return "EarthManipulator"; }

protected:
    ~EarthManipulator() override = default;

private:
    struct State
    {
        double lon = 0, lat = 0, alt = 0, heading = 0, pitch = -90, range = 2e7;
    };
    const SpatialReference* srs() const;
    osg::Matrixd matrixOf(const State& s) const;
    // The state of a camera at eye, looking at focal with an up direction.
    State stateOf(const osg::Vec3d& eye, const osg::Vec3d& focal, const osg::Vec3d& up) const;
    void clamp(State& s) const;
    void avoidTerrain(State& s) const;
    void apply(ActionType action, double dx, double dy);
    void step(double time);
    // The ray through a window position (normalised -1..1) of the view.
    bool mouseRay(float x, float y, osg::Vec3d& start, osg::Vec3d& end) const;
    void dragEarth(float x, float y);
    void settleOnGround();

    osg::ref_ptr<Settings> _settings;
    osg::observer_ptr<osg::Node> _node;
    osg::observer_ptr<MapNode> _mapNode;
    State _state;
    Viewpoint _home{"home", 109.0, 32.0, 0.0, 0.0, -90.0, 2e7};
    double _homeDuration = 0.0;
    // transition
    bool _transition = false;
    State _from, _to;
    double _duration = 0.0, _start = -1.0, _arcHeight = 0.0;
    // drag
    float _lastX = 0.0f, _lastY = 0.0f;
    bool _dragging = false;
    bool _grabbed = false;     // a ground point is held under the mouse
    osg::Vec3d _grab;          // that point (world)
    osg::Matrixd _projection;  // of the view handled last
    bool _haveProjection = false;
};

} // namespace Util
} // namespace earth
