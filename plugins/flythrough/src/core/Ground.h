// The topmost surface of a node under a point of the ellipsoid: the segment
// from the globe's centre up to (lat, lon, top) is cast against `ground`,
// and the hit nearest its upper end is taken.
#pragma once

#include <osg/Vec3d>

namespace osg {
class Node;
class EllipsoidModel;
}

namespace flythrough {

// lat, lon in radians; false when the segment meets nothing.
bool topSurface(osg::Node* ground, const osg::EllipsoidModel& ellipsoid, double lat, double lon, double top,
                osg::Vec3d& hit);

} // namespace flythrough
