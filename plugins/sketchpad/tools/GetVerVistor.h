// Planar texture coordinates for the water: each vertex of a geometry
// (plus the origin) is projected into the UTM zone of its own longitude
// and latitude, and its easting and northing are scaled into 0..1 over the
// extent of that geometry's vertices. The coordinates of every geometry
// visited are appended, in vertex order.
#pragma once

#include <osg/Array>
#include <osg/NodeVisitor>
#include <osg/Vec3d>

namespace earth {
class SpatialReference;
}

namespace sketchpad {

class GetVerVistor : public osg::NodeVisitor
{
public:
    // `mapSRS`: the map's geographic reference (null: the globe's map node's).
    explicit GetVerVistor(const earth::SpatialReference* mapSRS = nullptr);

    void apply(osg::Geometry& geometry) override;

    osg::Vec3d origin;
    osg::ref_ptr<osg::Vec2Array> coordinates = new osg::Vec2Array;

private:
    bool toUtm(const osg::Vec3f& vertex, osg::Vec2d& out) const;
    osg::ref_ptr<const earth::SpatialReference> m_srs;
};

} // namespace sketchpad
