/*
 * Samples terrain heights at even steps along the shortest line over the ellipsoid between two
 * points. Setting the points rebuilds the whole profile at once; later changes to the terrain are
 * not followed here. When the map is gone or a point has no valid geographic form, the profile
 * stays empty.
 */
#include <earth/ElevationQuery.h>
#include <earth/GeoMath.h>
#include <earth/MapNode.h>
#include <earth/TerrainProfile.h>

#include <osg/CoordinateSystemNode>

#include <algorithm>
#include <cmath>

namespace earth {
namespace Util {

TerrainProfileCalculator::TerrainProfileCalculator(MapNode* mapNode, const GeoPoint& start, const GeoPoint& end,
                                                   unsigned samples)
    : _mapNode(mapNode), _samples(samples)
{
    setStartEnd(start, end);
}

void TerrainProfileCalculator::setStartEnd(const GeoPoint& start, const GeoPoint& end)
{
    _start = start;
    _end = end;
    recompute();
}

void TerrainProfileCalculator::recompute()
{
    _profile.clear();
    osg::ref_ptr<MapNode> mapNode;
    // Takes a strong reference for the length of the computation, so the map cannot go away while
    // it is sampled.
    if (!_mapNode.lock(mapNode))
        return;
    const SpatialReference* geo = mapNode->getMapSRS()->getGeographicSRS();
    const GeoPoint a = _start.transform(geo), b = _end.transform(geo);
    if (!a.isValid() || !b.isValid())
        return;
    const osg::EllipsoidModel* em = geo->getEllipsoid();
    const double f = (em->getRadiusEquator() - em->getRadiusPolar()) / em->getRadiusEquator();
    double length, azi1, azi2;
    GeoMath::geodesicInverse(a.y(), a.x(), b.y(), b.x(), length, azi1, azi2, em->getRadiusEquator(), f);

    unsigned n = _samples;
    if (n == 0) {
        // about one sample per 30 m of ground, which the finest data rarely beats
        n = static_cast<unsigned>(std::ceil(length / 30.0)) + 1;
    }
    // At least two samples keep n - 1 above zero below. With automatic sampling 3000 m gives 101
    // samples, and lines beyond about 30 km stop at 1000.
    n = std::min(1000u, std::max(2u, n));
    ElevationQuery query(mapNode->getMap());
    for (unsigned i = 0; i < n; ++i) {
        const double d = length * i / (n - 1);
        double lat, lon, azi;
        GeoMath::geodesicDirect(a.y(), a.x(), azi1, d, lat, lon, azi, em->getRadiusEquator(), f);
        const float h = query.getElevation(GeoPoint(geo, lon, lat, 0.0, ALTMODE_ABSOLUTE));
        _profile.addElevation(d, h == NO_DATA_VALUE ? 0.0 : h);
    }
}

} // namespace Util
} // namespace earth
