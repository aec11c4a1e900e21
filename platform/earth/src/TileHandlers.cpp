/*
 * Copies tiles from a layer into a tile source: hasData asks the layer whether a key may have
 * data, and handleTile creates the tile and stores it, returning false when either step fails.
 */
#include <earth/TileHandlers.h>

namespace earth {

bool ImageLayerToTileSource::handleTile(const TileKey& key, const TileVisitor&)
{
    GeoImage image = _source->createImage(key, nullptr);
    return image.valid() && _dest->storeImage(key, image.getImage(), nullptr);
}

bool ImageLayerToTileSource::hasData(const TileKey& key) const
{
    return _source->mayHaveData(key);
}

bool ElevationLayerToTileSource::handleTile(const TileKey& key, const TileVisitor&)
{
    GeoHeightField hf = _source->createHeightField(key, nullptr);
    return hf.valid() && _dest->storeHeightField(key, hf.getHeightField(), nullptr);
}

bool ElevationLayerToTileSource::hasData(const TileKey& key) const
{
    return _source->mayHaveData(key);
}

} // namespace earth
