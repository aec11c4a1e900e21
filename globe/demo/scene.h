// The demo's annotation scene over the test relief (100..120 E, 20..40 N):
// a draped polygon (with handles to drag its corners) and a draped line,
// places with Chinese labels, a circle, a model, a draped image, a KML line,
// hover picking that prints the id under the mouse ("hover <id>", -999 off
// any tagged object) and an image layer added and removed while the camera
// flies.
#pragma once

#include <osg/Group>
#include <osg/ref_ptr>

#include <string>

namespace earth {
class MapNode;
class ImageLayer;
namespace Util {
class EarthManipulator;
}
}
namespace osgViewer {
class View;
}

class DemoScene
{
public:
    // Builds the scene under the map node from the files of the data folder
    // (demo_line.kml, demo_overlay.png, fixtures/overlay.tif).
    DemoScene(earth::MapNode* mapNode, osgViewer::View* view, const std::string& dataFolder);
    // Frame hook: flies and adds or removes the extra layer on a schedule.
    void frame(int frameNumber, earth::Util::EarthManipulator* manipulator);

private:
    osg::ref_ptr<earth::MapNode> m_mapNode;
    osg::ref_ptr<osg::Group> m_group;
    osg::ref_ptr<earth::ImageLayer> m_extra;
    std::string m_extraFile;
};
