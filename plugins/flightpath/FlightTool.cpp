/*
 * Holds what the flight tools have in common: button state, access to the map, removal of named
 * groups, click detection and picking. A tool gives mouse presses to ClickRule::press, asks
 * isClick on release and then lets pickMapPoint turn the event into map coordinates. mapNode()
 * looks the node up afresh on each call, so callers must be ready for null.
 */
#include "FlightTool.h"

#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <globe/CXViewer.h>

#include <QCoreApplication>
#include <QToolButton>

#include <cstdlib>

namespace flightpath {

FlightTool::FlightTool(const Identity& id, Qt::CursorShape cursorShape) : Gizmo(id.key)
{
    name = id.name;
    toolTip = id.tip;
    commandType = "无人机航飞";
    cursor = QCursor(cursorShape);
    // each picture is named after the internal name of its key ("901 draw_track_area")
    icon = QIcon(":/Flightpath/images/" + QString::fromUtf8(id.key).section(' ', 1, 1) + ".png");
}

void FlightTool::setButton(bool checked)
{
    if (toolButton)
        toolButton->setChecked(checked);
}

bool FlightTool::buttonChecked() const
{
    return toolButton && toolButton->isChecked();
}

earth::MapNode* mapNode()
{
    return g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
}

int removeNamedChildren(osg::Group* parent, const std::string& name)
{
    int removed = 0;
    // The index moves on only when nothing was removed, because removeChild shifts the later
    // children down by one. A null parent gives 0.
    for (unsigned i = 0; parent && i < parent->getNumChildren();) {
        if (parent->getChild(i)->getName() == name) {
            parent->removeChild(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void ClickRule::press(double x, double y)
{
    m_x = int(x);
    m_y = int(y);
}

bool ClickRule::isClick(double x, double y) const
{
    // Both ends are cut to whole pixels first: a press at 10.9 and a release at 13.2 compare as 10
    // and 13, which still counts.
    return std::abs(int(x) - m_x) <= 3 && std::abs(int(y) - m_y) <= 3;
}

bool pickMapPoint(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out)
{
    earth::MapNode* map = mapNode();
    if (!map || !view)
        return false;
    const osg::Vec3d world = Scenehub::pick(view, ea);
    if (Scenehub::isMiss(world))
        return false;
    // out is written only from here on, so it keeps its old value when the result is false.
    earth::GeoPoint geo;
    geo.fromWorld(map->getMapSRS(), world);
    out = osg::Vec3d(geo.x(), geo.y(), geo.z());
    return true;
}

QString dataFolder()
{
    const QString set = QString::fromLocal8Bit(qgetenv("FLIGHTPATH_DATA"));
    return set.isEmpty() ? QCoreApplication::applicationDirPath() : set;
}

} // namespace flightpath
