/*
 * Ties a Map to the scene graph: the terrain engine is a child, while the layers' own nodes sit in
 * a separate group that traverse() visits by hand. Each update traversal brings the terrain up to
 * date, rebuilds that group if the map's revision moved, and copies the layers' flags into node
 * masks. The osgDB reader at the end makes earth files load as map nodes through MapNode::load.
 */
#include <earth/EarthFile.h>
#include <earth/ElevationQuery.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include <osg/Notify>
#include <osg/StateSet>
#include <osgDB/FileNameUtils>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>

namespace earth {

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
    _terrain = new TerrainEngineNode(_map.get());
    addChild(_terrain.get());
    _layerNodes = new osg::Group();
    // OSG skips subgraphs in which nothing asks for updates. The extra count makes the update
    // visitor come here even when no child needs it, and traverse() depends on that visit.
    setNumChildrenRequiringUpdateTraversal(getNumChildrenRequiringUpdateTraversal() + 1);
}

MapNode::~MapNode() = default;

MapNode* MapNode::findMapNode(osg::Node* node)
{
    // Upwards, beginning with the node itself, and following the first parent where there are
    // several.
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
            // A found map node ends the descent, so nested ones are not looked at.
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
    // No data leaves out_height as the caller set it.
    if (h == NO_DATA_VALUE)
        return false;
    out_height = h;
    return true;
}

void MapNode::traverse(osg::NodeVisitor& nv)
{
    // map changes reach the terrain here, on the frame thread
    if (nv.getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR) {
        _terrain->update();
        // the layers' own nodes follow the layer list and the layers' flags
        if (_layerRevision != _map->getDataModelRevision()) {
            // Recorded before the list is read: a layer added between the two calls leaves an
            // older number here, and the next update rebuilds again instead of missing it.
            _layerRevision = _map->getDataModelRevision();
            _layerNodes->removeChildren(0, _layerNodes->getNumChildren());
            LayerVector layers;
            _map->getLayers(layers);
            for (const auto& layer : layers)
                if (osg::Node* node = layer->getNode(this))
                    _layerNodes->addChild(node);
        }
        // Flags are applied on every update, since a change of enabled or visible need not raise
        // the map's revision.
        LayerVector layers;
        _map->getLayers(layers);
        for (const auto& layer : layers)
            if (osg::Node* node = layer->getNode(this))
                node->setNodeMask(layer->getEnabled() && layer->getVisible() ? ~0u : 0u);
    }
    osg::Group::traverse(nv);
    // The group is no child of this node, so without this call no visitor, cull included, would
    // reach the layers' nodes.
    _layerNodes->accept(nv);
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
        // Not handled, as opposed to an error, lets osgDB try other readers.
        if (osgDB::getLowerCaseFileExtension(name) != "earth")
            return ReadResult::FILE_NOT_HANDLED;
        // Holds the new node until the result has taken its own reference.
        osg::ref_ptr<MapNode> node = MapNode::load(name);
        if (!node.valid())
            return ReadResult::ERROR_IN_READING_FILE;
        return ReadResult(node.get());
    }
};
osgDB::RegisterReaderWriterProxy<ReaderWriterEarth> g_earthProxy;
} // namespace

} // namespace earth
