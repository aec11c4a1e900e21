// The globe's camera manipulator. It keeps a focal point on the map, a
// heading, pitch and range in the focal point's local east-north-up frame,
// and moves them by mouse (left drag pans the earth, middle drag rotates,
// right drag and the wheel zoom, space flies home) and by viewpoint
// transitions, animated and optionally arced.
#pragma once

#include <earth/Export.h>
#include <earth/Viewpoint.h>

#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>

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

    private:
        std::map<std::tuple<int, int, int>, ActionType> _bindings;
        double _minDistance = 1.0, _maxDistance = 1e10;
        double _minPitch = -90.0, _maxPitch = -10.0;
        double _sensitivity = 1.0;
        bool _arc = false;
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
    void clamp(State& s) const;
    void apply(ActionType action, double dx, double dy);
    void step(double time);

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
};

} // namespace Util
} // namespace earth
