// The map node: the scene-graph face of a map. Its first child is the
// terrain, a WGS84 quadtree of textured, displaced tiles with skirts paged
// in through OSG's database pager; plain geometry, so OSG's intersectors
// hit it. Callers may add their own children after it.
//
// Map changes (layers added, removed, moved, shown, hidden, faded) may come
// from any thread: they mark the terrain out of date and the next update
// traversal rebuilds it on the frame thread.
#pragma once

#include <earth/Export.h>
#include <earth/GLUtils.h>
#include <earth/Map.h>

#include <osg/Group>
#include <osg/ref_ptr>

#include <atomic>

namespace osg {
class StateSet;
}

namespace earth {

class TerrainEngineNode;

class EARTH_EXPORT MapNode : public osg::Group
{
public:
    // An empty map (WGS84, no layers): a plain globe.
    MapNode();
    explicit MapNode(Map* map);

    // The nearest map node above (or at) a node; null when none.
    static MapNode* findMapNode(osg::Node* node);
    static MapNode* get(osg::Node* node) { return findMapNode(node); }
    // Reads an earth file into a new map node; null on failure.
    static MapNode* load(const std::string& earthFile);

    Map* getMap() { return _map.get(); }
    const Map* getMap() const { return _map.get(); }
    const SpatialReference* getMapSRS() const { return _map->getSRS(); }
    bool isGeocentric() const { return _map->isGeocentric(); }
    TerrainEngineNode* getTerrainEngine() const { return _terrain.get(); }
    // Deepest tile level the terrain pages to (follows the layers' data).
    unsigned getMaxLevel() const;

    // Ground height at a longitude and latitude from the elevation layers;
    // false where none has data.
    bool getTerrainHeight(double lon, double lat, double& out_height) const;

    // Marks the terrain out of date (rebuilt in the next update traversal).
    void dirtyTerrain();
    // Marks the tiles' images out of date (blended again in the next update
    // traversal; for layers shown, hidden or faded).
    void dirtyImages();
    unsigned getTerrainRevision() const { return _terrainRevision; }

    void traverse(osg::NodeVisitor& nv) override;

    const char* className() const override { return "MapNode"; }
    const char* libraryName() const override { return "earth"; }

protected:
    ~MapNode() override;

private:
    void init();
    class Observer;

    osg::ref_ptr<Map> _map;
    osg::ref_ptr<TerrainEngineNode> _terrain;
    osg::ref_ptr<Observer> _observer;
    std::atomic<unsigned> _dirty{0};
    std::atomic<unsigned> _dirtyImages{0};
    unsigned _terrainRevision = 0;
};

} // namespace earth
