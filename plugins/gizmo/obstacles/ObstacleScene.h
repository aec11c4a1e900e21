// Obstacle nodes of the globe: the analysis's groups below the scene root,
// the prism of a hand-drawn obstacle placed from cloud-local coordinates,
// and the cylinder marker of an imported obstacle.
#pragma once

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace earth {
class SpatialReference;
}

namespace gizmo {

// The children of `root` named `name` that are groups (none for an empty name).
std::vector<osg::Group*> analysisGroups(osg::Group* root, const std::string& name);

// Walls (GL quads) and roof (GL polygon) of an outline between two heights,
// colour (1, 0.8, 0.5, 0.7), named `name`.
osg::ref_ptr<osg::Geode> obstaclePrism(const std::vector<osg::Vec3f>& outline, float bottom, float top,
                                       const std::string& name);

// A transform laying the cloud-local node (around its bounding centre) into
// the local east-north-up frame of its place on the globe; null without a
// system.
osg::ref_ptr<osg::MatrixTransform> placeCloudLocal(osg::Node* node, const osg::Vec3d& offset,
                                                   const earth::SpatialReference* cloudSrs);

// The imported obstacle's marker: a cylinder of radius 5 and the given
// height, colour (1, 1, 0.5, 0.3), at (lon, lat, z) on the ellipsoid.
osg::ref_ptr<osg::MatrixTransform> importMarker(double height, double lon, double lat, double z,
                                                const earth::SpatialReference* mapSrs, const std::string& name);

} // namespace gizmo
