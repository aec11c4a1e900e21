/*
 * Finds where a sight line is first obstructed and works out a camera's up vector. The search
 * casts a ray at the scene's objects, then walks the terrain's height field only as far as the ray
 * got, so the nearer obstruction wins. Both functions take geocentric positions, whose direction
 * from the origin serves as the vertical.
 */
#include "SightLine.h"

#include "GroundMarch.h"

#include <earth/TerrainEngineNode.h>

#include <osg/Node>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <cmath>

namespace sightline {

osg::Vec3d firstObstruction(osg::Node* scene, const osg::Vec3d& start, const osg::Vec3d& end)
{
    if (!scene)
        return end;
    osg::Vec3d up = start;
    if (up.normalize() == 0.0)
        up.set(0, 0, 1);
    const osg::Vec3d eye = start + up * 0.03;
    // the globe's terrain walked, the rest of the scene met by the ray
    earth::TerrainEngineNode* terrain = findTerrain(scene);
    osg::ref_ptr<osgUtil::LineSegmentIntersector> ray = new osgUtil::LineSegmentIntersector(eye, end);
    castRays(scene, ray.get(), terrain);
    osg::Vec3d hit = ray->containsIntersections() ? ray->getFirstIntersection().getWorldIntersectPoint() : end;
    if (osg::ref_ptr<GroundField> ground = terrainField(terrain)) {
        std::vector<GroundRay> walk(1);
        walk[0].direction = end - eye;
        // normalize returns the old length; a segment of no length gives a walk of length 0.
        walk[0].to = walk[0].direction.normalize() > 0 ? (hit - eye).length() : 0;
        walkGround(*ground, eye, walk);
        if (walk[0].hit >= 0)
            hit = eye + walk[0].direction * walk[0].hit;
    }
    return hit == osg::Vec3d() ? end : hit;
}

osg::Vec3d cameraUp(const osg::Vec3d& eye, const osg::Vec3d& centre)
{
    osg::Vec3d d = centre - eye;
    d.normalize();
    osg::Vec3d vertical = eye;
    if (vertical.normalize() == 0.0)
        vertical.set(0, 0, 1);
    osg::Vec3d up = vertical - d * (vertical * d);
    if (up.length() < 1e-6) {
        // Looking straight up or down: any direction across the line.
        up = std::fabs(d.x()) < 0.9 ? osg::Vec3d(1, 0, 0) : osg::Vec3d(0, 1, 0);
        up = up - d * (up * d);
    }
    up.normalize();
    return up;
}

} // namespace sightline
