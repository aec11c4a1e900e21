/*
 * Projects a ring of world points into one metric plane and measures it there; a single failed
 * transform gives 0 for the whole outline, not a partial area.
 */
#include "OutlineArea.h"

#include <earth/SpatialReference.h>

#include <cmath>

namespace gizmo {

double outlineArea(const std::vector<osg::Vec3f>& world, const earth::SpatialReference* mapSrs)
{
    if (world.size() < 2 || !mapSrs)
        return 0.0;
    osg::Vec3d first;
    if (!mapSrs->transformFromWorld(osg::Vec3d(world[0]), first))
        return 0.0;
    const earth::SpatialReference* geo = mapSrs->getGeographicSRS();
    osg::Vec3d lonlat = first;
    if (!mapSrs->isGeographic() && !mapSrs->transform(first, geo, lonlat))
        return 0.0;
    const earth::SpatialReference* utm = mapSrs->createUTMFromLonLat(lonlat.x(), lonlat.y());
    osg::Vec3d origin;
    if (!utm || !mapSrs->transform(first, utm, origin))
        return 0.0;
    // The origin is subtracted in double before narrowing to float, because at northings of
    // several million metres a float moves in steps of 0.25 m or more.
    std::vector<osg::Vec3f> local;
    for (const osg::Vec3f& w : world) {
        osg::Vec3d map, u;
        if (!mapSrs->transformFromWorld(osg::Vec3d(w), map) || !mapSrs->transform(map, utm, u))
            return 0.0;
        local.push_back(osg::Vec3f(u - origin));
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const osg::Vec3f& a = local[i];
        // The modulo closes the ring: (0,0), (4,0), (4,3) sums 0 + 12 + 0, an area of 6.
        const osg::Vec3f& b = local[(i + 1) % local.size()];
        sum += double(a.x() * b.y()) - double(a.y() * b.x());
    }
    return std::fabs(sum) / 2.0;
}

} // namespace gizmo
