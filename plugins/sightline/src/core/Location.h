// Finding a typed place on the globe: the accepted coordinates, the ground
// under a place (a vertical segment from 10 km below to 8 km above the
// ellipsoid against what is loaded), and the nearly vertical viewpoint the
// coordinate location flies to.
#pragma once

#include <earth/Viewpoint.h>

#include <osg/Vec3d>

namespace osg {
class Node;
}
namespace earth {
class SpatialReference;
}

namespace sightline {

// Longitude within ±180 and latitude within ±90 degrees (finite).
bool validCoordinates(double lon, double lat);

// The world point of the first crossing from below of the segment through
// (lon, lat) with the node; false when nothing loaded is met.
bool findGroundPoint(osg::Node* node, const earth::SpatialReference* srs, double lon, double lat, osg::Vec3d& world);

// Looking down (pitch -89.999, heading -0.001) from eyeKm kilometres.
earth::Viewpoint locationViewpoint(const osg::Vec3d& mapPoint, double eyeKm);

} // namespace sightline
