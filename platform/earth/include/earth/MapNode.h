// The map node: the scene-graph face of a map. Its first child is the
// terrain, a WGS84 quadtree of textured, displaced tiles with skirts paged
// in through OSG's database pager; plain geometry, so OSG's intersectors
// hit it. Callers may add their own children after it.
//
// Map changes (layers added, removed, moved, enabled, shown, hidden, faded)
// may come from any thread: the next update traversal brings the loaded
// tiles up to date on the frame thread, touching only what changed (see
// TerrainEngineNode).
#pragma once

#include <earth/Export.h>
#include <earth/GLUtils.h>
#include <earth/Map.h>

#include <osg/Group>
#include <osg/ref_ptr>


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

    void traverse(osg::NodeVisitor& nv) override;
    // What the map's layers draw apart from the terrain (model layers,
    // water), kept up to date with the map in the update traversal and
    // drawn after the map node's children.
    osg::Group* getLayerNodeGroup() const { return _layerNodes.get(); }

    const char* className() const override { return "MapNode"; }
    const char* libraryName() const override { return "earth"; }

protected:
    ~MapNode() override;

private:
    void init();

    osg::ref_ptr<Map> _map;
    osg::ref_ptr<TerrainEngineNode> _terrain;
    osg::ref_ptr<osg::Group> _layerNodes;
    unsigned _layerRevision = ~0u;
};

} // namespace earth
