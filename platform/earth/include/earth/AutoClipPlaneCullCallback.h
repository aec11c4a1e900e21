// Near and far planes that follow the eye's height over the globe: the
// camera's near/far ratio shrinks close to the ground and grows in space,
// so the whole globe fits while the terrain underfoot is not clipped.
#pragma once

#include <earth/Export.h>

#include <osg/NodeCallback>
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

    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

private:
    osg::observer_ptr<MapNode> _mapNode;
    double _minRatio = 0.00001, _maxRatio = 0.0005, _rp = 6356752.3142;
};

} // namespace earth
