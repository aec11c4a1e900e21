// What Lineworks' tools share: the globe's map node, the world point under
// the pointer (replaceable, so tests pick where they like), geographic
// conversion, the area styles, the inspection context's parts and its
// message boxes and log.
#pragma once

#include <osg/Vec3d>

#include <QColor>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace earth {
class MapNode;
namespace Symbology {
class Geometry;
class Style;
}
}
namespace osgGA {
class GUIEventAdapter;
}
namespace osgViewer {
class View;
}
class OsgDataSet;
class PipelineDataSet;
class StationWindow;
class QWidget;

namespace lineworks {

// The viewer's map node; null without a globe.
earth::MapNode* mapNode();

// The world point under the event's pointer (the hub's pick by default);
// the hub's no-hit value when nothing is there.
using PickFunction = std::function<osg::Vec3d(osgViewer::View* view, const osgGA::GUIEventAdapter& event)>;
PickFunction setPickFunction(PickFunction pick);
osg::Vec3d pickWorld(osgViewer::View* view, const osgGA::GUIEventAdapter& event);
bool isMiss(const osg::Vec3d& world);
// A world point as longitude, latitude and height of the map; false
// (point unchanged) without a map node.
bool toGeographic(osg::Vec3d& point);

// The style of an area polygon: fill in its colour at `opacity`, border
// at alpha 0.65 and `width` pixels, clamped to the terrain on the GPU,
// depth test off, depth offset minimum bias 100 m; `lift` adds a vertical
// offset of 0.1 m.
earth::Symbology::Style areaStyle(const QColor& fill, float opacity, const QColor& border, int width, bool lift);
// The label style: text 15, "simhei.ttf", UTF-8.
earth::Symbology::Style labelStyle();
// Centre of the bounding box of the vertices.
osg::Vec3d boundsCentre(const std::vector<osg::Vec3d>& points);
std::vector<osg::Vec3d> verticesOf(const earth::Symbology::Geometry* geometry);

// Parts of the inspection context; null before the host made them.
StationWindow* stationWindow();
PipelineDataSet* pipelineData();
OsgDataSet* sceneData();
QWidget* mainWidget();
// A line in the inspection log.
void log(const std::string& text);
// A message box titled "提示" (the inspection core's, which tests answer);
// 0 is "确定".
int message(QWidget* parent, const QString& text, bool question);

} // namespace lineworks
