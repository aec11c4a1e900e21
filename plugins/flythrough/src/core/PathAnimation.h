// The camera animation of a flight along a path: one key frame per point,
// the eye at the highest point's height + heightOffset above the point,
// looking level toward the next point (raised by pitchOffset metres), one
// second per `speed` metres between the points; the last key frame looks
// back at the point before it. Repeated points (zero-length steps) give no
// key frame of their own. Looping.
#pragma once

#include <osg/AnimationPath>
#include <osg/Array>
#include <osg/ref_ptr>

namespace earth {
class SpatialReference;
}

namespace flythrough {

osg::ref_ptr<osg::AnimationPath> createPathAnimation(const osg::Vec3dArray& points, const earth::SpatialReference* mapSrs,
                                                     double heightOffset, double pitchOffset, double speed,
                                                     bool reverse);

} // namespace flythrough
