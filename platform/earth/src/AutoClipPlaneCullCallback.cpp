#include <earth/AutoClipPlaneCullCallback.h>
#include <earth/MapNode.h>

#include <osg/Camera>
#include <osg/CoordinateSystemNode>
#include <osgUtil/CullVisitor>

#include <algorithm>

namespace earth {

AutoClipPlaneCullCallback::AutoClipPlaneCullCallback(MapNode* mapNode) : _mapNode(mapNode)
{
    if (mapNode && mapNode->getMapSRS()->getEllipsoid())
        _rp = mapNode->getMapSRS()->getEllipsoid()->getRadiusPolar();
}

double AutoClipPlaneCullCallback::ratioForHeight(double hae) const
{
    const double t = std::min(1.0, std::max(0.0, hae / _rp));
    return _minRatio + (_maxRatio - _minRatio) * t;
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
    }
    traverse(node, nv);
}

} // namespace earth
