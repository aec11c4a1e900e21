// The tile source drivers that keep encoded tiles (inside the library only).
#pragma once

#include <earth/TileSource.h>

#include <vector>

#include "TileCodec.h"

namespace earth {

// A source whose tiles are encoded images (PNG, JPEG, TIFF) in a store: the
// drivers say how to read and write one tile's bytes; decoding, encoding
// and the checks around them are here once.
class EncodedTileSource : public TileSource
{
public:
    osg::Image* createImage(const TileKey& key) override;
    osg::HeightField* createHeightField(const TileKey& key) override;
    bool storeImage(const TileKey& key, osg::Image* image, ProgressCallback* progress) override;
    bool storeHeightField(const TileKey& key, const osg::HeightField* hf, ProgressCallback* progress) override;

protected:
    explicit EncodedTileSource(const TileSourceOptions& options) : TileSource(options) {}
    // The bytes of a tile; false where there is none.
    virtual bool readTile(const TileKey& key, std::vector<unsigned char>& bytes) = 0;
    // Keeps a tile's bytes; false (and a log line) when that fails.
    virtual bool writeTile(const TileKey& key, const std::vector<unsigned char>& bytes) = 0;

    tiles::TileFormat _format; // of the tiles written
};

TileSource* createMBTilesSource(const TileSourceOptions& options);
TileSource* createTMSSource(const TileSourceOptions& options);

} // namespace earth
