// The terrain: root tiles of the map's profile, each a paged LOD whose
// finer children the database pager reads through the "earth_tile" reader
// (file names "<lod>_<x>_<y>.<engine uid>.earth_tile").
#pragma once

#include <earth/Export.h>
#include <earth/Profile.h>

#include <osg/Group>

namespace osg {
class Texture2D;
}

namespace earth {

class Map;

class EARTH_EXPORT TerrainEngineNode : public osg::Group
{
public:
    // Tiles of a map; samples is the vertex count along a tile edge.
    explicit TerrainEngineNode(const Map* map, unsigned samples = 17);

    const Map* getMap() const { return _map.get(); }
    unsigned getUID() const { return _uid; }
    unsigned getMaxLevel() const { return _maxLevel; }

    // The node of one tile: its geometry, and (below the deepest level) a
    // paged reference to its four children.
    osg::Node* createTile(const TileKey& key) const;
    // The four children of a tile, as the pager reads them.
    osg::Node* createChildren(const TileKey& key) const;

    // Blends the loaded tiles' images again after layers were shown,
    // hidden or faded (frame thread).
    void recompositeImages();

    // Finds a live engine by uid (for the pager's reader).
    static TerrainEngineNode* find(unsigned uid);

    const char* className() const override { return "TerrainEngineNode"; }
    const char* libraryName() const override { return "earth"; }

protected:
    ~TerrainEngineNode() override;

private:
    osg::Node* createGeometry(const TileKey& key) const;

    osg::ref_ptr<const Map> _map;
    unsigned _uid;
    unsigned _samples;
    unsigned _maxLevel;
};

} // namespace earth
