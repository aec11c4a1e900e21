// The terrain: root tiles of the map's profile, each a paged LOD whose
// finer children the database pager reads through the "earth_tile" reader
// (file names "<lod>_<x>_<y>.<engine uid>.earth_tile").
//
// A tile is drawn in one pass over one mesh. The bottom image layers shown
// without colour filters (all of them, in the usual map) are laid over each
// other with their opacities on the CPU, once per tile when its images
// arrive or those layers' order, opacity or visibility change, into one
// texture on kCompositeUnit, so that a fragment reads one texture for them.
// Each layer from the first with colour filters up has a texture unit of its
// own; a tile binds the layer's texture of that tile on it (a unit the tile
// has no texture for reads a transparent texel from the engine's state
// set). One terrain shader (a VirtualProgram on the engine's state set, its
// colouring function made from the layers) reads the composite, then each
// layer's unit, runs the layer's colour filters on what it read and lays it
// over the plain globe colour with the layer's opacity
// ("oe_layer<unit>_opacity", zero while the layer is hidden). Fading,
// hiding or re-ordering composited layers composites the loaded tiles again
// (their images are kept for it); for the layers on their own units it sets
// a uniform or makes the colouring function again. No tile is read again.
// The layer's own state set keeps its opacity and visibility too
// ("oe_layer_opacity", "oe_layer_visible") and holds its filters.
//
// Map changes never throw tiles away. update(), called by the map node's
// update traversal, compares the map with what the tiles show: a layer that
// went away loses its textures, a new or re-enabled image layer gets
// textures as a loader thread reads its images for the loaded tiles, a change of the
// elevation layers rebuilds the heights of the tiles it touches, and the
// tiles' paging depth follows the layers' data. Tiles the pager builds
// meanwhile are checked the same way.
#pragma once

#include <earth/Export.h>
#include <earth/Profile.h>

#include <osg/Group>

#include <memory>

namespace earth {

class ImageLayer;
class Map;

// Told on the frame thread (update traversal) when a tile comes into the
// scene or gets new heights, so that what stands on the ground can follow.
class EARTH_EXPORT TerrainCallback : public osg::Referenced
{
public:
    virtual void onTileAdded(const TileKey& key) = 0;
    // False once the callback's owner has gone: the terrain then drops it.
    virtual bool isAlive() const { return true; }
};

class EARTH_EXPORT TerrainEngineNode : public osg::Group
{
public:
    // Image layers take texture units from 0 up to this one (excluded);
    // the next holds each tile's composite of the bottom layers, and
    // effects on the terrain (the contour map) use the units above.
    static const int kImageLayerUnits = 12;
    static constexpr int kCompositeUnit = kImageLayerUnits;

    // Tiles of a map; samples is the vertex count along a tile edge.
    explicit TerrainEngineNode(const Map* map, unsigned samples = 17);

    const Map* getMap() const { return _map.get(); }
    unsigned getUID() const { return _uid; }
    // Deepest level the tiles page to (follows the layers' data).
    unsigned getMaxLevel() const;
    // Vertices along a tile edge (a tile of level L spans 180 / 2^L degrees
    // in (samples - 1) cells each way).
    unsigned getSamples() const;

    // The node of one tile (any thread): its surface and textures, and
    // (above the deepest level) a paged reference to its four children.
    osg::Node* createTile(const TileKey& key) const;
    // The four children of a tile, as the pager reads them.
    osg::Node* createChildren(const TileKey& key) const;

    // Brings the loaded tiles up to date with the map (frame thread).
    void update();

    // Tiles waiting for a layer's image or for new heights: 0 once the
    // loaded tiles show the whole map.
    unsigned getNumPendingTiles() const;
    // Tiles built since the terrain was made, and tiles alive now.
    unsigned getNumTilesCreated() const;
    unsigned getNumTiles() const;

    // Height above the ellipsoid of the drawn surface (the finest tile
    // loaded there, its triangles as drawn) at a longitude and latitude;
    // any thread. out_lod: the level of that tile.
    bool getHeight(double lon, double lat, double& out_height, unsigned* out_lod = nullptr) const;

    void addTerrainCallback(TerrainCallback* cb);
    void removeTerrainCallback(TerrainCallback* cb);

    // The texture unit an image layer's tiles bind its textures on
    // (kCompositeUnit for a composited layer); -1 while the layer is not
    // shown (or every unit is taken).
    int getTextureUnit(const ImageLayer* layer) const;

    // Finds a live engine by uid (for the pager's reader).
    static TerrainEngineNode* find(unsigned uid);

    const char* className() const override { return "TerrainEngineNode"; }
    const char* libraryName() const override { return "earth"; }

protected:
    ~TerrainEngineNode() override;

private:
    struct Impl;
    osg::ref_ptr<const Map> _map;
    unsigned _uid;
    std::unique_ptr<Impl> _impl;
};

} // namespace earth
