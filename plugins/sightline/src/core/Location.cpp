/*
 * Checks typed coordinates, finds the ground below them with a segment intersection, and builds a
 * viewpoint from a map point; the functions share no state.
 */
#include "Location.h"

#include <earth/SpatialReference.h>

#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <cmath>

namespace sightline {

bool validCoordinates(double lon, double lat)
{
    return std::isfinite(lon) && std::isfinite(lat) && std::fabs(lon) <= 180.0 && std::fabs(lat) <= 90.0;
}

bool findGroundPoint(osg::Node* node, const earth::SpatialReference* srs, double lon, double lat, osg::Vec3d& world)
{
    osg::Vec3d start, end;
    if (!node || !srs || !srs->transformToWorld(osg::Vec3d(lon, lat, -10000.0), start) ||
        !srs->transformToWorld(osg::Vec3d(lon, lat, 8000.0), end))
        return false;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi = new osgUtil::LineSegmentIntersector(start, end);
    osgUtil::IntersectionVisitor iv(lsi.get());
    node->accept(iv);
    if (!lsi->containsIntersections())
        return false;
    // Intersections are sorted by their distance from the start, which is the lower end, so
    // begin() is the lowest crossing: of surfaces at 50 m and 120 m, the one at 50 m is returned.
    world = lsi->getIntersections().begin()->getWorldIntersectPoint();
    return true;
}

earth::Viewpoint locationViewpoint(const osg::Vec3d& p, double eyeKm)
{
    return earth::Viewpoint("", p.x(), p.y(), p.z(), -0.001, -89.999, eyeKm * 1000.0);
}

} // namespace sightline
