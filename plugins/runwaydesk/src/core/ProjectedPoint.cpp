/*
 * Transforms from the definition's own geographic system to the definition itself, so no datum
 * shift enters, and touches x and y only.
 */
#include "core/ProjectedPoint.h"

#include <ogr_spatialref.h>

#include <cmath>
#include <memory>

namespace runwaydesk {

bool toProjected(const QString& wkt, const osg::Vec3d& p, osg::Vec3d* out)
{
    OGRSpatialReference projected;
    const QByteArray text = wkt.toUtf8();
    if (projected.importFromWkt(text.constData()) != OGRERR_NONE || !projected.IsProjected())
        return false;
    // Both systems need this order, with longitude or easting first; otherwise an axis order given
    // by the definition could swap the two coordinates.
    projected.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRSpatialReference> geographic(projected.CloneGeogCS());
    if (!geographic)
        return false;
    geographic->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(geographic.get(), &projected));
    double x = p.x(), y = p.y();
    if (!transform || !transform->Transform(1, &x, &y) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    *out = osg::Vec3d(x, y, p.z());
    return true;
}

} // namespace runwaydesk
