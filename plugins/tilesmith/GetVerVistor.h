// Texture coordinates for a water geometry in world space: each vertex
// (plus the origin) projected into the UTM zone of its own position and
// normalised over the geometry's extent, in vertex order.
#pragma once

#include <osg/Array>
#include <osg/NodeVisitor>

namespace earth {
class SpatialReference;
}

class GetVerVistor : public osg::NodeVisitor
{
public:
    // `mapSRS`: the map's spatial reference (geocentric for a globe).
    explicit GetVerVistor(const earth::SpatialReference* mapSRS);
    void apply(osg::Geometry& geometry) override;

    osg::Vec3d m_origin;
    std::vector<osg::Vec2> m_coords;

private:
    bool project(const osg::Vec3& vertex, osg::Vec3d& utm) const;
    const earth::SpatialReference* m_srs;
};
