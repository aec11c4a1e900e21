/*
 * Finds the outermost surface of a scene node above a given latitude and longitude by one ray
 * cast.
 */
#include "Ground.h"

#include <osg/CoordinateSystemNode>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

namespace flythrough {

bool topSurface(osg::Node* ground, const osg::EllipsoidModel& ellipsoid, double lat, double lon, double top,
                osg::Vec3d& hit)
{
    if (!ground)
        return false;
    osg::Vec3d end;
    ellipsoid.convertLatLongHeightToXYZ(lat, lon, top, end.x(), end.y(), end.z());
    osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi = new osgUtil::LineSegmentIntersector(osg::Vec3d(), end);
    osgUtil::IntersectionVisitor visitor(lsi.get());
    ground->accept(visitor);
    if (!lsi->containsIntersections())
        return false;
    // Hits are sorted by distance from the segment's start, the globe's centre, so the last one is
    // the topmost.
    hit = lsi->getIntersections().rbegin()->getWorldIntersectPoint();
    return true;
}

} // namespace flythrough
