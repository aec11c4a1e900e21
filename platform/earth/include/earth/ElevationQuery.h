// Terrain heights from a map's enabled and visible elevation layers (the
// top-most layer with data wins), as the terrain draws them, without GL.
#pragma once

#include <earth/Export.h>
#include <earth/GeoData.h>
#include <earth/Layer.h>

#include <osg/ref_ptr>

#include <map>
#include <string>
#include <vector>

namespace earth {

class Map;

class EARTH_EXPORT ElevationQuery
{
public:
    explicit ElevationQuery(const Map* map);

    // Height above the ellipsoid in metres at a point of any system;
    // NO_DATA_VALUE where no layer has data. desiredResolution is in the
    // map's units (degrees): 0 takes the finest data.
    float getElevation(const GeoPoint& point, double desiredResolution = 0.0, double* out_actualResolution = nullptr);
    // Sets every point's z (points in pointsSRS, or the map's system when
    // null). False when any point got no data (its z becomes 0 unless
    // ignoreZ is false, when it keeps its own).
    bool getElevations(std::vector<osg::Vec3d>& points, const SpatialReference* pointsSRS, bool ignoreZ = true,
                       double desiredResolution = 0.0);

private:
    // The height at p, given in the terrain's geographic system.
    float heightAt(const GeoPoint& p, double desiredResolution, double* out_actualResolution);

    osg::ref_ptr<const Map> _map;
    std::map<std::pair<unsigned, std::string>, GeoHeightField> _cache;
};

} // namespace earth
