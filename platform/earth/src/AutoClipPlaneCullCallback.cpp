#include <earth/AutoClipPlaneCullCallback.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/Camera>
#include <osg/CoordinateSystemNode>
#include <osgUtil/CullVisitor>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <algorithm>
#include <cmath>

namespace earth {

namespace {

// The perspective clamp that keeps the near plane in front of the nearest
// drawn geometry: the ratio alone put it at far x ratio, 125-145 m when the
// far plane is the globe's other side, beyond the ground under an eye close
// to it.
struct NearestGeometryClamp : osg::CullSettings::ClampProjectionMatrixCallback
{
    // The eye height's ratio and the distance from the eye down to the
    // ground, of this camera's cull (set before it runs; 0: no ground).
    double ratio = 0.00001;
    double ground = 0;

    template<class M>
    bool clamp(M& projection, double& zNear, double& zFar) const
    {
        const bool perspective = !(std::fabs(projection(0, 3)) < 1e-6 && std::fabs(projection(1, 3)) < 1e-6 &&
                                   std::fabs(projection(2, 3)) < 1e-6);
        if (!perspective || zFar < zNear)
            return osg::clampProjectionMatrix(projection, zNear, zFar, 0.0005);
        double n, f;
        AutoClipPlaneCullCallback::nearFarFor(zNear, zFar, ratio, ground, n, f);
        // The library's clamp pulls near by 0.98 and pushes far by 1.02
        // itself: hand it the values before that, with no ratio of its own.
        zNear = n / 0.98;
        zFar = f / 1.02;
        return osg::clampProjectionMatrix(projection, zNear, zFar, 0.0);
    }
    bool clampProjectionMatrixImplementation(osg::Matrixf& p, double& zNear, double& zFar) const override
    {
        return clamp(p, zNear, zFar);
    }
    bool clampProjectionMatrixImplementation(osg::Matrixd& p, double& zNear, double& zFar) const override
    {
        return clamp(p, zNear, zFar);
    }
};

} // namespace

AutoClipPlaneCullCallback::AutoClipPlaneCullCallback(MapNode* mapNode)
    : _mapNode(mapNode), _clamp(new NearestGeometryClamp)
{
    if (mapNode && mapNode->getMapSRS()->getEllipsoid())
        _rp = mapNode->getMapSRS()->getEllipsoid()->getRadiusPolar();
}

double AutoClipPlaneCullCallback::ratioForHeight(double hae) const
{
    const double t = std::min(1.0, std::max(0.0, hae / _rp));
    return _minRatio + (_maxRatio - _minRatio) * t;
}

void AutoClipPlaneCullCallback::nearFarFor(double nearest, double farthest, double ratio, double ground,
                                           double& zNear, double& zFar)
{
    zNear = std::max(nearest * 0.98, farthest * ratio);
    // Geometry on the ground is drawn up to half its distance nearer (the
    // depth offset of draped lines and areas): the near plane stays inside
    // that, in front of the nearest surface in view (an obstacle or a pipe
    // close to the eye, however far the ground) and below an eye close to
    // the ground.
    if (nearest > 0)
        zNear = std::min(zNear, nearest * 0.45);
    if (ground > 0)
        zNear = std::min(zNear, ground * 0.45);
    zNear = std::max(zNear, kClosestNear);
    zFar = std::max(farthest * 1.02, zNear * 2.0);
}

double AutoClipPlaneCullCallback::groundBelow(const osg::Vec3d& eye) const
{
    osg::ref_ptr<MapNode> map;
    if (!_mapNode.lock(map) || !map->getTerrainEngine() || eye.length2() == 0)
        return 0;
    // Straight down through the terrain drawn now, to well below sea level.
    osg::Vec3d down = -eye;
    down.normalize();
    osg::ref_ptr<osgUtil::LineSegmentIntersector> ray =
        new osgUtil::LineSegmentIntersector(eye, eye + down * (eye.length() - _rp + 20000.0));
    osgUtil::IntersectionVisitor visitor(ray.get());
    map->getTerrainEngine()->accept(visitor);
    if (!ray->containsIntersections())
        return 0;
    return (ray->getFirstIntersection().getWorldIntersectPoint() - eye).length();
}

void AutoClipPlaneCullCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    osg::Camera* camera = dynamic_cast<osg::Camera*>(node);
    osgUtil::CullVisitor* cv = dynamic_cast<osgUtil::CullVisitor*>(nv);
    if (camera && cv) {
        osg::Vec3d eye, centre, up;
        camera->getViewMatrixAsLookAt(eye, centre, up);
        osg::EllipsoidModel em;
        double lat, lon, hae;
        em.convertXYZToLatLongHeight(eye.x(), eye.y(), eye.z(), lat, lon, hae);
        const double ratio = ratioForHeight(std::max(0.0, hae));
        camera->setNearFarRatio(ratio);
        cv->setNearFarRatio(ratio);
        auto* clamp = static_cast<NearestGeometryClamp*>(_clamp.get());
        clamp->ratio = ratio;
        clamp->ground = groundBelow(eye);
        cv->setClampProjectionMatrixCallback(_clamp.get());
        // The nearest surface from the triangles in view, not their bounds
        // (a terrain tile's bound holds the eye and tells nothing); only the
        // drawables whose bounds come nearer than the nearest found so far
        // are looked into. The far plane still comes from the bounds.
        if (cv->getComputeNearFarMode() == osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES)
            cv->setComputeNearFarMode(osg::CullSettings::COMPUTE_NEAR_USING_PRIMITIVES);
    }
    traverse(node, nv);
}

} // namespace earth
