// Height passes over the oblique-photography layers under the globe's OSGB
// transform: each loaded layer is a MatrixTransform child named (GBK) with
// the layer name and "$OSGB列表". A pass replaces the matrices of the
// layer's children; it never adds or removes nodes.
#pragma once

#include <osg/Vec3d>

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace osg {
class Group;
class MatrixTransform;
class Node;
}
namespace earth {
class SpatialReference;
}

namespace osgbadjust {

// The layer names of the host's list: each entry up to its first "$".
QStringList layerNames(const std::vector<QString>& osgbLayers);
// The children of `osgb` that carry the layer, in child order.
std::vector<osg::MatrixTransform*> matching(osg::Group* osgb, const QString& layer);
// Centre of a child's bounding box, its own matrix included (double precision).
osg::Vec3d centre(osg::Node* child);
// The layer's reference point from the host's adjustment list
// ("<layer>$OSGB列表*x*y*z"); false when no entry names it.
bool referencePoint(const std::vector<QString>& adjustments, const QString& layer, osg::Vec3d& point);

// Each child moved so that it stands `offset` m along the local vertical
// from where it was loaded (offsets do not pile up).
void offsetPass(osg::Group* osgb, const earth::SpatialReference* srs, const QString& layer, double offset);
// Each child set down on the terrain (`elevation(lon, lat)`; no data or
// below sea level counts as 0) by its layer's reference point. Returns the
// number of children moved; `offset` takes the last height change.
int clampPass(osg::Group* osgb, const earth::SpatialReference* srs, const QString& layer,
              const std::vector<QString>& adjustments, const std::function<float(double, double)>& elevation,
              double& offset);
// Each child back where it was loaded.
void resetPass(osg::Group* osgb, const QString& layer);

} // namespace osgbadjust
