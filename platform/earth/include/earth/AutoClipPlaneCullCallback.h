// Near and far planes that follow the eye over the globe. The triangles in
// view give the nearest surface, the bounds the far plane; the near plane
// comes no closer than the far plane times a ratio that grows with the
// eye's height, but it stays within half the distance to the nearest
// surface in view and half the distance from the eye straight down to the
// terrain drawn (one ray a frame): the ground under an eye a few tens of
// metres up, and an obstacle or a pipe close to the eye, is not clipped
// however far the far plane reaches. Never closer than 0.1 m.
#pragma once

#include <earth/Export.h>

#include <osg/CullSettings>
#include <osg/NodeCallback>
#include <osg/Vec3d>
#include <osg/observer_ptr>

namespace earth {

class MapNode;

class EARTH_EXPORT AutoClipPlaneCullCallback : public osg::NodeCallback
{
public:
    explicit AutoClipPlaneCullCallback(MapNode* mapNode = nullptr);

    void setMinNearFarRatio(double value) { _minRatio = value; }
    void setMaxNearFarRatio(double value) { _maxRatio = value; }
    // The ratio used at a height above the ellipsoid (metres).
    double ratioForHeight(double hae) const;

    // The closest the near plane comes to the eye (metres).
    static constexpr double kClosestNear = 0.1;
    // The near and far planes for drawn bounds from `nearest` to `farthest`
    // (eye distances; nearest <= 0 when unknown), the height's `ratio` and
    // the distance `ground` down to the terrain (0: none):
    // near = max(0.98 nearest, farthest x ratio), brought in to 0.45 nearest
    // and to 0.45 ground when those are closer, and at least 0.1;
    // far = 1.02 farthest.
    static void nearFarFor(double nearest, double farthest, double ratio, double ground, double& zNear,
                           double& zFar);

    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

private:
    // The distance from the eye straight down to the terrain drawn; 0 when
    // there is none below it.
    double groundBelow(const osg::Vec3d& eye) const;

    osg::observer_ptr<MapNode> _mapNode;
    osg::ref_ptr<osg::CullSettings::ClampProjectionMatrixCallback> _clamp;
    double _minRatio = 0.00001, _maxRatio = 0.0005, _rp = 6356752.3142;
};

} // namespace earth
