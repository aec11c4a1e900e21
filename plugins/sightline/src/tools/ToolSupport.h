// What the analysis tools share: the viewer's main view, root and map node,
// the hub's two picks, overlay lines, the tools' icons and messages.
#pragma once

#include <QIcon>
#include <QString>

#include <osg/Geode>
#include <osg/Vec3d>
#include <osg/Vec4>
#include <osg/ref_ptr>

#include <vector>

namespace osg {
class Group;
}
namespace osgGA {
class GUIEventAdapter;
class GUIActionAdapter;
}
namespace osgViewer {
class View;
}
namespace earth {
class MapNode;
class SpatialReference;
}

namespace sightline {

// From the process's viewer; null before it exists.
osgViewer::View* mainView();
osg::Group* sceneRoot();
earth::MapNode* mapNode();
const earth::SpatialReference* mapSRS();

// The view behind an action adapter (null when it is none).
osgViewer::View* viewOf(osgGA::GUIActionAdapter& aa);

// The building or model point under the pointer, else the ground; false
// when both miss.
bool pickPoint(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out);

// A line through world points as the tools draw it: one colour, no
// lighting, no depth test, drawn late; an overlay that rays skip.
osg::ref_ptr<osg::Geode> makeLine(const std::vector<osg::Vec3d>& points, const osg::Vec4& colour, float width);
// Rewrites the points of a line made by makeLine (same count).
void moveLine(osg::Geode* line, const std::vector<osg::Vec3d>& points);

// Takes a node out of every parent.
void detach(osg::Node* node);

QIcon toolIcon(const char* file);
// An information box with "确定" that does not block the frame loop.
void tellUser(const QString& text);

} // namespace sightline

namespace earth {
namespace Annotation {
class PlaceNode;
}
}

namespace sightline {

// A text label at a world point (on the ground below it), 20 points,
// "simhei.ttf", in the given colour; null without a map.
earth::Annotation::PlaceNode* makeLabel(const osg::Vec3d& world, const std::string& text, const osg::Vec4& colour);

} // namespace sightline

namespace earth {
namespace Symbology {
class Geometry;
class Style;
}
namespace Annotation {
class FeatureNode;
}
}

namespace sightline {

// A feature node over a geometry of (lon, lat, alt) points in the map's
// system, drawn in `style`, on the viewer's map node; an overlay.
osg::ref_ptr<earth::Annotation::FeatureNode> makeFeature(earth::Symbology::Geometry* geometry,
                                                         const earth::Symbology::Style& style);
// (lon, lat, alt) of a world point in the map's system.
osg::Vec3d worldToGeo(const osg::Vec3d& world);
// Puts a group under the map node with the annotation GL defaults.
void attachToMap(osg::Group* group);

} // namespace sightline
