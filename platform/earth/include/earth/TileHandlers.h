// Tile handlers that copy a layer's tiles into another tile source, key for
// key: what a tile conversion hands to a tile visitor. The destination is
// not owned (the run holds it); the layer is.
#pragma once

#include <earth/Export.h>
#include <earth/Layer.h>
#include <earth/TileVisitor.h>

namespace earth {

class EARTH_EXPORT ImageLayerToTileSource : public TileHandler
{
public:
    ImageLayerToTileSource(ImageLayer* source, TileSource* dest) : _source(source), _dest(dest) {}
    // Stores the layer's image of the key; false when the layer has none or
    // the store fails.
    bool handleTile(const TileKey& key, const TileVisitor& tv) override;
    bool hasData(const TileKey& key) const override;

private:
    osg::ref_ptr<ImageLayer> _source;
    TileSource* _dest;
};

class EARTH_EXPORT ElevationLayerToTileSource : public TileHandler
{
public:
    ElevationLayerToTileSource(ElevationLayer* source, TileSource* dest) : _source(source), _dest(dest) {}
    bool handleTile(const TileKey& key, const TileVisitor& tv) override;
    bool hasData(const TileKey& key) const override;

private:
    osg::ref_ptr<ElevationLayer> _source;
    TileSource* _dest;
};

} // namespace earth
