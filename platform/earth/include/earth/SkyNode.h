// A sky light: the sun as a directional light placed by date and time,
// with a minimum ambient level, attached to a view.
#pragma once

#include <earth/Export.h>

#include <osg/Group>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

namespace osg {
class Light;
class LightSource;
}
namespace osgViewer {
class View;
}

namespace earth {

class MapNode;

class EARTH_EXPORT SkyNode : public osg::Group
{
public:
    static SkyNode* create(MapNode* mapNode);
    SkyNode();

    // Universal time; the sun's direction follows.
    void setDateTime(int year, int month, int day, double hoursUTC);
    // World-space unit vector towards the sun.
    osg::Vec3d getSunDirection() const { return _sunDirection; }

    void setMinimumAmbient(const osg::Vec4f& value);
    const osg::Vec4f& getMinimumAmbient() const { return _minAmbient; }

    osg::Light* getSunLight() const;
    // Makes the sun the view's light (light number 0) and turns on lighting
    // for the map node's terrain (uniform "oe_terrain_lighting").
    void attach(osgViewer::View* view, int lightNum = 0);

    const char* className() const override { return "SkyNode"; }
    const char* libraryName() const override { return "earth"; }

protected:
    ~SkyNode() override = default;

private:
    void updateLight();
    osg::ref_ptr<osg::LightSource> _source;
    osg::Vec3d _sunDirection{1, 0, 0};
    osg::Vec4f _minAmbient{0.1f, 0.1f, 0.1f, 1.0f};
    osg::observer_ptr<MapNode> _mapNode;
};

} // namespace earth
