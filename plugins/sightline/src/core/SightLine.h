// The line of sight between two world points: where the segment from the
// start (raised 0.03 m along the local vertical) to the end first meets the
// scene, the tools' own overlays left out (Scenehub::kRayMask).
#pragma once

#include <osg/Vec3d>

namespace osg {
class Node;
}

namespace sightline {

// The first obstruction between start and end below `scene`; the end itself
// when nothing lies in between (a free line of sight).
osg::Vec3d firstObstruction(osg::Node* scene, const osg::Vec3d& start, const osg::Vec3d& end);

// An up direction for a camera at `eye` looking at `centre`: the local
// vertical at the eye (its normalised geocentric position) made
// perpendicular to the line of sight; any perpendicular when the line of
// sight is vertical.
osg::Vec3d cameraUp(const osg::Vec3d& eye, const osg::Vec3d& centre);

} // namespace sightline
