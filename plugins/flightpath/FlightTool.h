// What every flight tool shares: its identity in the tool group "无人机航飞",
// both bases (Engine tool, scene hub handler), the map node, removing the
// map node's children by name, the 3-pixel click rule and the picked map
// point, and the data folder of the embedded globe's icons.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <osg/Group>
#include <osg/Vec3d>

#include <QString>

#include <string>

namespace osgViewer {
class View;
}
namespace earth {
class MapNode;
}

namespace flightpath {

struct Identity
{
    const char* key;
    const char* name;  // display name and hub name
    const char* tip;
};

class FlightTool : public e3d::Gizmo, public CXCommandHandler
{
public:
    explicit FlightTool(const Identity& id, Qt::CursorShape cursorShape = Qt::ArrowCursor);

    bool IsTool() override { return true; }
    void InitInstance() override {}
    void ExitInstance() override {}
    QToolButton* button() const { return toolButton; }

protected:
    void setButton(bool checked);
    bool buttonChecked() const;
};

// The globe's map node; null before the viewer has one.
earth::MapNode* mapNode();

// Removes every direct child of `parent` named exactly `name`; how many.
int removeNamedChildren(osg::Group* parent, const std::string& name);

// Left press and release as one click: the release counts only within
// 3 pixels of the press in x and in y.
class ClickRule
{
public:
    void press(double x, double y);
    bool isClick(double x, double y) const;

private:
    int m_x = -100000, m_y = -100000;
};

// The map point (longitude, latitude, height) under the event; false on a
// miss (sky) or without a map.
bool pickMapPoint(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out);

// The folder holding the embedded globe's "icon" folder: FLIGHTPATH_DATA,
// else the program's folder.
QString dataFolder();

} // namespace flightpath
