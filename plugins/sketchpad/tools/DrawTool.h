// The frame every drawing and measuring tool of Sketchpad shares: the tool
// button switches it on and off, activation makes it the scene hub's
// current handler and hangs a fresh "DRAW" or "MEASURE" group under the
// map node (when its pushed word comes back on the frame thread), and the
// view's clicks, moves and right clicks become map points for the tool's
// own addPoint, movePoint and finish.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/Group>
#include <osg/Vec3d>
#include <osg/observer_ptr>

#include <cmath>
#include <string>

namespace osgViewer {
class View;
}
namespace earth {
class MapNode;
}

namespace sketchpad {

// What a tool is: its Engine key, display name (also its tip), tool bar
// group, icon file, hub name, push word, group name and status-bar tip.
struct ToolNames
{
    const char* key;
    const char* name;
    const char* commandGroup;
    const char* icon;
    const char* hubName;
    const char* pushWord;
    const char* groupName;
    const char* tip;
};

class DrawTool : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    // How a right click ends a figure: A drops the point, B also re-arms
    // a tool that is off, C adds the point first, D is the polygon's,
    // E appends the point twice (angle), F is C re-arming when off.
    enum RightClick { A, B, C, D, E, F };

    DrawTool(const ToolNames& names, RightClick variant, bool defaultsInMessage);

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    virtual void addPoint(const osg::Vec3d& mapPoint) = 0;
    virtual void movePoint(const osg::Vec3d& mapPoint) = 0;
    virtual void finish() = 0;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    // Picked world point to map point (longitude, latitude, height) in place.
    virtual bool toMapPoint(osg::Vec3d& point);

    int state() const { return m_state; }
    osg::Group* drawGroup() const { return m_drawGroup.get(); }

protected:
    // The tool's own part of activation: its style and forgotten figure.
    virtual void setUp() {}
    // The polygon's right click turns its outline red first (variant D).
    virtual void beforeRightPoint() {}
    virtual void afterRightPoint() {}
    // The angle's right click appends the point once more (variant E).
    virtual void appendAgain(const osg::Vec3d&) {}

    osg::observer_ptr<osgViewer::View> m_view;
    // No press yet: a release without one is no click.
    float m_pressX = NAN, m_pressY = NAN;
    int m_state = 2;  // 0 ready, 1 drawing, 2 off
    osg::ref_ptr<osg::Group> m_drawGroup;
    bool m_wasUnchecked = false;

private:
    void rightClick(bool hit, const osg::Vec3d& p);

    ToolNames m_names;
    RightClick m_variant;
    bool m_defaultsInMessage;
};

// The globe's map node (null before the viewer has its map).
earth::MapNode* mapNode();

} // namespace sketchpad
