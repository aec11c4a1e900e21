#include <earth/ElevationQuery.h>
#include <earth/Map.h>

#include <algorithm>
#include <cmath>

namespace earth {

ElevationQuery::ElevationQuery(const Map* map) : _map(map) {}

float ElevationQuery::getElevation(const GeoPoint& point, double desiredResolution, double* out_actualResolution)
{
    if (!_map.valid() || !point.isValid())
        return NO_DATA_VALUE;
    // heights are looked up in geographic coordinates, the terrain's own
    const Profile* profile = _map->getProfile();
    GeoPoint p = point.transform(profile->getSRS()->getGeographicSRS());
    if (!p.isValid())
        return NO_DATA_VALUE;
    return heightAt(p, desiredResolution, out_actualResolution);
}

float ElevationQuery::heightAt(const GeoPoint& p, double desiredResolution, double* out_actualResolution)
{
    const Profile* profile = _map->getProfile();
    ElevationLayerVector layers;
    _map->getElevationLayers(layers);
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        ElevationLayer* layer = it->get();
        // the terrain leaves hidden layers out, and so do its heights
        if (!layer->getEnabled() || !layer->getVisible() || layer->getStatus().isError() || !layer->getTileSource() ||
            !layer->getDataExtentLatLong().contains(p.x(), p.y()))
            continue;
        const TileSource* src = layer->getTileSource();
        // the map level that matches the source's finest tiles
        double sw, sh;
        src->getProfile()->getTileDimensions(src->getMaxLevel(), sw, sh);
        const GeoExtent& data = src->getDataExtent();
        const double degreesPerUnit = data.width() > 0 ? layer->getDataExtentLatLong().width() / data.width() : 1.0;
        double mw, mh;
        profile->getTileDimensions(0, mw, mh);
        int level = static_cast<int>(std::ceil(std::log2(mw / std::max(1e-12, sw * degreesPerUnit)) - 1e-9));
        level = std::max(0, level);
        if (desiredResolution > 0.0) {
            // coarsest level whose sample spacing meets the resolution
            for (int l = 0; l < level; ++l) {
                double w, h;
                profile->getTileDimensions(l, w, h);
                if (w / 64.0 <= desiredResolution) {
                    level = l;
                    break;
                }
            }
        }
        // walk up from that level until a tile with data turns up
        for (int l = level; l >= 0; --l) {
            TileKey key = profile->createTileKey(p.x(), p.y(), static_cast<unsigned>(l));
            if (!key.valid())
                break;
            auto ck = std::make_pair(layer->getUID(), key.str());
            auto found = _cache.find(ck);
            if (found == _cache.end()) {
                if (_cache.size() > 128)
                    _cache.clear();
                found = _cache.emplace(ck, layer->createHeightField(key)).first;
            }
            float h;
            if (found->second.valid() && found->second.getElevation(p.x(), p.y(), h)) {
                if (out_actualResolution) {
                    const osg::HeightField* hf = found->second.getHeightField();
                    *out_actualResolution = key.getExtent().width() / std::max(1u, hf->getNumColumns() - 1);
                }
                return h;
            }
        }
    }
    return NO_DATA_VALUE;
}

bool ElevationQuery::getElevations(std::vector<osg::Vec3d>& points, const SpatialReference* pointsSRS, bool ignoreZ,
                                   double desiredResolution)
{
    const SpatialReference* srs = pointsSRS ? pointsSRS : (_map.valid() ? _map->getSRS() : nullptr);
    if (!srs)
        return false;
    // All points into the terrain's geographic system in one call (each
    // point comes out as it would alone, without a look-up of the
    // transformation per point); one by one when that fails for any.
    const SpatialReference* geographic =
        _map.valid() && _map->getProfile() ? _map->getProfile()->getSRS()->getGeographicSRS() : nullptr;
    std::vector<osg::Vec3d> lonLat;
    lonLat.reserve(points.size());
    for (const osg::Vec3d& v : points)
        lonLat.emplace_back(v.x(), v.y(), 0.0);
    const bool together = geographic && srs->transform(lonLat, geographic);
    bool all = true;
    for (size_t i = 0; i < points.size(); ++i) {
        osg::Vec3d& v = points[i];
        const float h = together ? heightAt(GeoPoint(geographic, lonLat[i], ALTMODE_ABSOLUTE), desiredResolution, nullptr)
                                 : getElevation(GeoPoint(srs, v.x(), v.y(), 0.0, ALTMODE_ABSOLUTE), desiredResolution);
        if (h == NO_DATA_VALUE) {
            all = false;
            if (ignoreZ)
                v.z() = 0.0;
        } else {
            v.z() = h;
        }
    }
    return all;
}

} // namespace earth
