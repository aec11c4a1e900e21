/*
 * Turns a list of world points into a looping camera animation. The points are put in flight order
 * without repeats, one pass finds the greatest map height, and a second writes the key frames at
 * that height plus the offset. With no points or no srs the result is an empty path, not null.
 */
#include "PathAnimation.h"

#include <earth/SpatialReference.h>

#include <vector>

namespace flythrough {

osg::ref_ptr<osg::AnimationPath> createPathAnimation(const osg::Vec3dArray& input, const earth::SpatialReference* srs,
                                                     double heightOffset, double pitchOffset, double speed,
                                                     bool reverse)
{
    osg::ref_ptr<osg::AnimationPath> path = new osg::AnimationPath();
    path->setLoopMode(osg::AnimationPath::LOOP);
    std::vector<osg::Vec3d> points;
    for (size_t i = 0; i < input.size(); ++i) {
        const osg::Vec3d& p = input[reverse ? input.size() - 1 - i : i];
        if (points.empty() || (p - points.back()).length2() > 0.0) // zero-length steps skipped
            points.push_back(p);
    }
    if (points.empty() || !srs)
        return path;

    auto toMap = [&](const osg::Vec3d& world) {
        osg::Vec3d map;
        srs->transformFromWorld(world, map);
        return map;
    };
    auto toWorld = [&](const osg::Vec3d& map) {
        osg::Vec3d world;
        srs->transformToWorld(map, world);
        return world;
    };
    double highest = -999999999.0;
    for (const osg::Vec3d& p : points)
        highest = std::max(highest, toMap(p).z());

    double t = 0.0;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const osg::Vec3d& p = points[i];
        const osg::Vec3d& next = n == 1 ? p : (i + 1 < n ? points[i + 1] : points[i - 1]);
        osg::Vec3d up = p;
        up.normalize();
        const osg::Vec3d mp = toMap(p), mn = toMap(next);
        // Taken at p's own height, and compared below with p rather than the eye, so heightOffset
        // does not tilt the view. With the next point 100 m away, a pitchOffset of -10 looks about
        // 5.7 degrees down.
        const osg::Vec3d look = toWorld(osg::Vec3d(mn.x(), mn.y(), mp.z() + pitchOffset));
        const osg::Vec3d eye = toWorld(osg::Vec3d(mp.x(), mp.y(), highest + heightOffset));
        osg::Vec3d back = p - look;
        if (back.normalize() > 0.0) {
            osg::Vec3d side = up ^ back;
            side.normalize();
            osg::Vec3d trueUp = back ^ side;
            trueUp.normalize();
            // A camera looks along its -z axis, so the rows are its x, y and z axes with z
            // pointing backwards.
            const osg::Matrixd rotation(side.x(), side.y(), side.z(), 0, trueUp.x(), trueUp.y(), trueUp.z(), 0,
                                        back.x(), back.y(), back.z(), 0, 0, 0, 0, 1);
            path->insert(t, osg::AnimationPath::ControlPoint(eye, rotation.getRotate(), osg::Vec3d(1, 1, 1)));
        }
        // Points 300 m apart at speed 50 give 6 seconds; speed must be above zero.
        t += (p - next).length() / speed;
    }
    return path;
}

} // namespace flythrough
