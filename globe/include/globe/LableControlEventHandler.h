// The viewpoint read-out over the main view: the ground point under the
// mouse ("B:%1  L:%2  H:%3": latitude, longitude, height), a scale bar with the ground
// distance of 30 pixels at the view's centre, and a compass whose needle
// turns with the heading. Its overlay cameras under the root are named
// "earthlabel".
#pragma once

#include <globe/GlobeExport.h>

#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osg/observer_ptr>
#include <osgGA/GUIEventHandler>

#include <string>

namespace osgViewer {
class View;
}
namespace earth {
class MapNode;
namespace Util {
namespace Controls {
class LabelControl;
class ControlCanvas;
}
}
}

class GLOBE_EXPORT CLableControlEventHandler : public osgGA::GUIEventHandler
{
public:
    CLableControlEventHandler(earth::Util::Controls::LabelControl* positionLabel,
                              earth::Util::Controls::LabelControl* scaleLabel,
                              earth::Util::Controls::ControlCanvas* canvas, earth::MapNode* mapNode,
                              osgViewer::View* view);

    // The compass ("/icon/plate.PNG", "/icon/Compass.PNG") and the hidden
    // scale bar ("/myselftest/data/mapscale.png") under the data folder, as
    // head-up cameras under the root; a missing picture leaves its quad blank.
    void buildCompassAndScaleBar(const std::string& dataFolder);
    // A textured square (corner (-s, -s, z), side 2s) in a transform.
    static osg::MatrixTransform* createImageQuad(const std::string& path, float s, float z);

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // The read-out text for a point given as longitude, latitude, height:
    // "B:<latitude>  L:<longitude>  H:<height>".
    static std::string positionText(double lon, double lat, double height);
    // The scale text for D whole metres: "1.001 km", "1000 m", at least "1 m".
    static std::string scaleText(int metres);

    osg::Camera* getCompassCamera() const { return m_compassCamera.get(); }
    osg::Camera* getScaleBarCamera() const { return m_scaleCamera.get(); }

private:
    void updateFrame(float mouseX, float mouseY);

    earth::Util::Controls::LabelControl* m_position; // owned by the canvas
    earth::Util::Controls::LabelControl* m_scale;
    osg::observer_ptr<earth::MapNode> m_mapNode;
    osg::NodePath m_pickPath;
    osg::observer_ptr<osgViewer::View> m_view;
    osg::ref_ptr<osg::MatrixTransform> m_plate;
    osg::ref_ptr<osg::Camera> m_compassCamera, m_scaleCamera;
    osg::ref_ptr<earth::Util::Controls::ControlCanvas> m_canvas;
    osg::ref_ptr<osg::MatrixTransform> m_needle;
};
