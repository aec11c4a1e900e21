#include <earth/EarthFile.h>
#include <earth/ElevationQuery.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/observer_ptr>
#include <osg/Notify>
#include <osg/StateSet>
#include <osgDB/FileNameUtils>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>

namespace earth {

// Hears map and layer changes on any thread and marks the terrain dirty.
class MapNode::Observer : public MapCallback
{
public:
    explicit Observer(MapNode* node) : _node(node) {}
    struct Layers : LayerCallback
    {
        explicit Layers(MapNode* node) : node(node) {}
        // image layers fade in place; a hidden elevation layer changes the shape
        void onVisibleChanged(Layer* l) override
        {
            osg::ref_ptr<MapNode> n;
            if (!node.lock(n))
                return;
            if (dynamic_cast<ImageLayer*>(l))
                n->dirtyImages();
            else
                n->dirtyTerrain();
        }
        void onOpacityChanged(Layer*) override
        {
            osg::ref_ptr<MapNode> n;
            if (node.lock(n))
                n->dirtyImages();
        }
        void onEnabledChanged(Layer*) override
        {
            osg::ref_ptr<MapNode> n;
            if (node.lock(n))
                n->dirtyTerrain();
        }
        osg::observer_ptr<MapNode> node; // a layer may outlive the map node
    };
    void watch(Layer* layer) { layer->addCallback(layers()); }
    void unwatch(Layer* layer) { layer->removeCallback(layers()); }
    void onLayerAdded(Layer* layer, unsigned) override
    {
        watch(layer);
        dirty();
    }
    void onLayerRemoved(Layer* layer, unsigned) override
    {
        unwatch(layer);
        dirty();
    }
    void onLayerMoved(Layer*, unsigned, unsigned) override { dirty(); }
    void dirty()
    {
        osg::ref_ptr<MapNode> n;
        if (_node.lock(n))
            n->dirtyTerrain();
    }
    LayerCallback* layers()
    {
        if (!_layers)
            _layers = new Layers(_node.get());
        return _layers.get();
    }

private:
    osg::observer_ptr<MapNode> _node; // the map node owns this observer, but the map may call it late
    osg::ref_ptr<LayerCallback> _layers;
};

MapNode::MapNode() : _map(new Map())
{
    init();
}

MapNode::MapNode(Map* map) : _map(map ? map : new Map())
{
    init();
}

void MapNode::init()
{
    setName("MapNode");
    _observer = new Observer(this);
    LayerVector layers;
    _map->getLayers(layers);
    for (auto& l : layers)
        _observer->watch(l.get());
    _map->addMapCallback(_observer.get());
    _terrain = new TerrainEngineNode(_map.get());
    addChild(_terrain.get());
    setNumChildrenRequiringUpdateTraversal(getNumChildrenRequiringUpdateTraversal() + 1);
}

MapNode::~MapNode()
{
    _map->removeMapCallback(_observer.get());
    LayerVector layers;
    _map->getLayers(layers);
    for (auto& l : layers)
        _observer->unwatch(l.get());
}

MapNode* MapNode::findMapNode(osg::Node* node)
{
    for (osg::Node* n = node; n; n = n->getNumParents() ? n->getParent(0) : nullptr)
        if (MapNode* m = dynamic_cast<MapNode*>(n))
            return m;
    // below the node, the first map node found
    struct Finder : osg::NodeVisitor
    {
        Finder() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Group& g) override
        {
            if (!found)
                found = dynamic_cast<MapNode*>(&g);
            if (!found)
                traverse(g);
        }
        MapNode* found = nullptr;
    } finder;
    if (node)
        node->accept(finder);
    return finder.found;
}

MapNode* MapNode::load(const std::string& earthFile)
{
    osg::ref_ptr<Map> map = EarthFile::readMap(earthFile);
    return map.valid() ? new MapNode(map.get()) : nullptr;
}

unsigned MapNode::getMaxLevel() const
{
    return _terrain->getMaxLevel();
}

bool MapNode::getTerrainHeight(double lon, double lat, double& out_height) const
{
    ElevationQuery q(_map.get());
    const float h = q.getElevation(GeoPoint(getMapSRS()->getGeographicSRS(), lon, lat, 0.0, ALTMODE_ABSOLUTE));
    if (h == NO_DATA_VALUE)
        return false;
    out_height = h;
    return true;
}

void MapNode::dirtyTerrain()
{
    ++_dirty;
}

void MapNode::dirtyImages()
{
    ++_dirtyImages;
}

void MapNode::traverse(osg::NodeVisitor& nv)
{
    if (nv.getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR && _dirty.exchange(0) != 0) {
        // a new terrain replaces the old one in place; tiles the pager is
        // still reading for the old one are dropped when they arrive
        osg::ref_ptr<TerrainEngineNode> terrain = new TerrainEngineNode(_map.get());
        const unsigned index = getChildIndex(_terrain.get());
        if (index < getNumChildren())
            setChild(index, terrain.get());
        else
            insertChild(0, terrain.get());
        _terrain = terrain;
        ++_terrainRevision;
        _dirtyImages = 0; // the new tiles blend as they are made
    }
    if (nv.getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR && _dirtyImages.exchange(0) != 0)
        _terrain->recompositeImages();
    osg::Group::traverse(nv);
}

namespace {
// ".earth" files read as map nodes through osgDB.
class ReaderWriterEarth : public osgDB::ReaderWriter
{
public:
    ReaderWriterEarth() { supportsExtension("earth", "earth file of the earth layer"); }
    const char* className() const override { return "earth file reader"; }
    ReadResult readNode(const std::string& name, const osgDB::Options*) const override
    {
        if (osgDB::getLowerCaseFileExtension(name) != "earth")
            return ReadResult::FILE_NOT_HANDLED;
        osg::ref_ptr<MapNode> node = MapNode::load(name);
        if (!node.valid())
            return ReadResult::ERROR_IN_READING_FILE;
        return ReadResult(node.get());
    }
};
osgDB::RegisterReaderWriterProxy<ReaderWriterEarth> g_earthProxy;
} // namespace

} // namespace earth
