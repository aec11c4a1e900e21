// The viewpoint read-out: every frame it writes the geographic position
// under the mouse into the position label ("B:%1  L:%2  H:%3"), a scale
// text into the scale label, turns the compass by the view's heading and
// shows the scale bar only when the camera is closer than the earth radius.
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

    // Builds the compass ("/icon/plate.PNG", "/icon/Compass.PNG") and the
    // scale bar ("/myselftest/data/mapscale.png") under the data folder as
    // head-up cameras named "earthlabel"; missing pictures are logged and
    // leave that overlay empty.
    void buildCompassAndScaleBar(const std::string& dataFolder);

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // The text the position label shows for a point (lon, lat, height).
    static std::string positionText(double lon, double lat, double height);
    // The scale text for a ground distance in metres ("1km", "200m", ...).
    static std::string scaleText(double metres);

private:
    void update(float mouseX, float mouseY);

    osg::observer_ptr<earth::Util::Controls::LabelControl> m_position, m_scale;
    osg::observer_ptr<earth::Util::Controls::ControlCanvas> m_canvas;
    osg::observer_ptr<earth::MapNode> m_mapNode;
    osg::observer_ptr<osgViewer::View> m_view;
    osg::ref_ptr<osg::Camera> m_compassCamera, m_scaleCamera;
    osg::ref_ptr<osg::MatrixTransform> m_needle;
    float m_mouseX = -1.0f, m_mouseY = -1.0f;
};
