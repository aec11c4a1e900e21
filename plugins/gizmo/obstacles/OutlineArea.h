// The horizontal area of a drawn outline: world points taken to the map's
// geographic system, then to the UTM zone of the first point, relative to
// that point, and the shoelace sum over the ring.
#pragma once

#include <osg/Vec3f>

#include <vector>

namespace earth {
class SpatialReference;
}

namespace gizmo {

// Square metres; 0 for fewer than 2 points or when no transform succeeds.
// The order of the points (clockwise or not) does not matter.
double outlineArea(const std::vector<osg::Vec3f>& world, const earth::SpatialReference* mapSrs);

} // namespace gizmo
