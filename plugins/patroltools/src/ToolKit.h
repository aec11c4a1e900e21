// What the inspection tools share: the inspection context's windows and
// datasets, message boxes, the globe's map node, the click test, the
// placemark of special points and labels, and the texts a tool pushes to
// the scene hub for itself.
#pragma once

#include <earth/MapNode.h>
#include <earth/PlaceNode.h>

#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <QString>

#include <mutex>
#include <set>
#include <string>

class AVWindow;
class OsgDataSet;
class ParaSet;
class PipelineDataSet;
class QObject;
class QToolButton;
class QWidget;
class StationWindow;

namespace patroltools {

// The inspection context's parts; null when the context or the part is missing.
StationWindow* stationWindow();
AVWindow* anomalyWindow();
PipelineDataSet* pipelineData();
ParaSet* parameters();
OsgDataSet* sceneData();
QWidget* mainWidget();

// The globe's map node (null before the viewer has loaded its map).
earth::MapNode* mapNode();

enum BoxType { BoxWarning = 1, BoxCritical = 3 };
// A message box titled "提示" with one "确定" button over the main widget;
// the text also goes to standard output.
void warn(const QString& text, BoxType type = BoxCritical);

// True when the database is selected and the project has a pipeline row:
// the drawing tools need both. Without a database the data core has shown
// "请先链接数据库！".
bool projectReady();

// A release at (x, y) is a click of a press or hover at (px, py): at most
// 3 pixels apart on each axis.
inline bool isClick(double x, double y, double px, double py)
{
    return !(x - px > 3.0 || px - x > 3.0 || y - py > 3.0 || py - y > 3.0);
}

// Map coordinates (longitude, latitude, height) of a world point; false
// for the hub's no-hit value and without a map.
bool toMap(const osg::Vec3d& world, osg::Vec3d& map);

// The label of special points and areas: the UTF-8 text at a point of the
// map (absolute height), size 15, "simhei.ttf", icon "icon/Placemark_32.png".
osg::ref_ptr<earth::Annotation::PlaceNode> makePlacemark(const osg::Vec3d& map, const std::string& text);

// A tool's "switched off by its own button" flag holds only for the
// activation that follows at once (the framework deactivates the current
// tool and activates the chosen one in one call): it is cleared when the
// event loop next runs, so a tool chosen later from another tool starts.
void clearSoon(QObject* owner, bool& flag);

// Shows a tool's frameless window at the right of the main window, a
// quarter down, where it leaves the menus, the tool bars and the middle of
// the 3D view free (a frameless window would otherwise open at the
// screen's corner, over the menus).
void showBeside(QWidget* window);

// Checks or unchecks a tool button when there is one.
void setChecked(QToolButton* button, bool on);
bool isChecked(QToolButton* button);

// The texts a tool pushed to the scene hub for itself: the hub gives every
// text to every handler, so each handler acts only on the texts its own
// tool pushed ("addpick" is pushed by other plug-ins too). Any thread.
class OwnTexts
{
public:
    void push(const std::string& text);
    // True once for each push of that text.
    bool take(const std::string& text);

private:
    std::mutex m_mutex;
    std::multiset<std::string> m_pending;
};

} // namespace patroltools
