/*
 * Keeps annotations at the right height on the globe while terrain tiles come in, and turns
 * geographic points into vertices. A terrain callback compares a new tile with the annotation's
 * stored extent and raises a flag; the next update traversal takes the flag and calls
 * onTerrainChanged, so the scene graph changes there and not where the tile was reported.
 * Positioned nodes make a local-to-world matrix from their point, while PlacedGeometry keeps the
 * geographic points beside the vertices to compute heights again. Both read heights through
 * Altitude, derived from the style. append needs an earlier place, whose arrays and local frame it
 * extends.
 */
#include <earth/AnnotationNode.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>
#include <earth/VirtualProgram.h>

#include "AnnotationSupport.h"

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Uniform>
#include <osgUtil/CullVisitor>

#include <algorithm>
#include <cmath>

namespace earth {
namespace Annotation {

// Marks its annotation when a tile came in under it.
class AnnotationTerrainCallback : public TerrainCallback
{
public:
    explicit AnnotationTerrainCallback(AnnotationNode* node) : _node(node) {}
    void onTileAdded(const TileKey& key) override
    {
        osg::ref_ptr<AnnotationNode> node;
        // The lock keeps the node alive for the rest of the call. An extent whose east is less
        // than its west is the empty mark set by clearTerrainExtent: such an annotation does not
        // depend on the ground.
        if (!_node.lock(node) || node->_extent[2] < node->_extent[0])
            return;
        const GeoExtent& e = key.getExtent();
        // Bounds that merely touch count as overlap, so an extent of a single point (west equal to
        // east) still matches the tile holding it, even on a tile edge.
        if (e.west() <= node->_extent[2] && e.east() >= node->_extent[0] && e.south() <= node->_extent[3] &&
            e.north() >= node->_extent[1])
            node->_terrainChanged = true;
    }
    bool isAlive() const override { return _node.valid(); }

private:
    // Weak on purpose: the annotation owns this callback through a ref_ptr, and a strong pointer
    // back would keep both alive for good.
    osg::observer_ptr<AnnotationNode> _node;
};

// OSG's update visitor skips subgraphs whose count is zero, so without the extra one traverse
// would not see the update pass.
AnnotationNode::AnnotationNode()
{
    // for the map node look-up and the placing after terrain changes
    setNumChildrenRequiringUpdateTraversal(getNumChildrenRequiringUpdateTraversal() + 1);
}

AnnotationNode::~AnnotationNode()
{
    // The map node is only observed and may be gone already; then there is no engine left to
    // unregister from.
    osg::ref_ptr<MapNode> map;
    if (_terrainCallback.valid() && _mapNode.lock(map))
        map->getTerrainEngine()->removeTerrainCallback(_terrainCallback.get());
}

void AnnotationNode::setMapNode(MapNode* mapNode)
{
    // Set even when mapNode is null: an explicit choice ends the automatic search in traverse.
    _mapNodeSought = true;
    osg::ref_ptr<MapNode> old;
    _mapNode.lock(old);
    if (old.get() == mapNode)
        return;
    // Must come before _mapNode is overwritten, while the old engine can still be reached;
    // otherwise tiles of the old map would go on marking this annotation.
    if (old.valid() && _terrainCallback.valid())
        old->getTerrainEngine()->removeTerrainCallback(_terrainCallback.get());
    _mapNode = mapNode;
    if (mapNode) {
        if (!_terrainCallback.valid())
            _terrainCallback = new AnnotationTerrainCallback(this);
        mapNode->getTerrainEngine()->addTerrainCallback(_terrainCallback.get());
    }
    // Also needed when the map node was taken away: heights then fall back to 0 and the reference
    // system to WGS84.
    rebuild();
}

void AnnotationNode::setStyle(const Symbology::Style& style)
{
    _style = style;
    rebuild();
}

void AnnotationNode::setDrawn(osg::Node* drawn)
{
    // The old subgraph is detached before the pointer is replaced, since afterwards nothing here
    // would know which child to remove. Null leaves the annotation with nothing drawn.
    if (_drawn.valid())
        removeChild(_drawn.get());
    _drawn = drawn;
    if (drawn)
        addChild(drawn);
}

void AnnotationNode::setDynamic(bool value)
{
    setDataVariance(value ? osg::Object::DYNAMIC : osg::Object::STATIC);
}

void AnnotationNode::setTerrainExtent(double west, double south, double east, double north)
{
    _extent[0] = west, _extent[1] = south, _extent[2] = east, _extent[3] = north;
}

void AnnotationNode::clearTerrainExtent()
{
    // East -1 below west 0 makes the rectangle empty, which onTileAdded tests for.
    _extent[0] = 0, _extent[1] = 0, _extent[2] = -1, _extent[3] = -1;
}

const SpatialReference* AnnotationNode::geographicSRS() const
{
    osg::ref_ptr<MapNode> map;
    if (_mapNode.lock(map))
        return map->getMapSRS()->getGeographicSRS();
    return SpatialReference::get("wgs84");
}

void AnnotationNode::traverse(osg::NodeVisitor& nv)
{
    if (nv.getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR) {
        if (!_mapNodeSought) {
            // Set before the search, so that it runs in one update traversal only, whether or not
            // a map node is found above.
            _mapNodeSought = true;
            const osg::NodePath& path = nv.getNodePath();
            // Walked from this node upwards, so the nearest enclosing map node wins.
            for (auto it = path.rbegin(); it != path.rend(); ++it)
                if (MapNode* map = dynamic_cast<MapNode*>(*it)) {
                    setMapNode(map);
                    break;
                }
        }
        // Reading and clearing in one step loses no tile: one that arrives during onTerrainChanged
        // sets the flag again for the next update. Several tiles between two updates cost one
        // re-placing.
        if (_terrainChanged.exchange(false))
            onTerrainChanged();
    }
    osg::Group::traverse(nv);
}

// ------------------------------------------------------------ GeoPositionNode
GeoPositionNode::GeoPositionNode() : _geoxform(new osg::MatrixTransform()), _paxform(new osg::PositionAttitudeTransform())
{
    // The outer transform puts the node on the globe and is overwritten by updateTransform; the
    // inner one holds local offset, rotation and scale, which therefore survive a change of
    // position.
    _geoxform->addChild(_paxform.get());
    addChild(_geoxform.get());
}

void GeoPositionNode::setPosition(const GeoPoint& position)
{
    _position = position;
    updateTransform();
}

void GeoPositionNode::setMapNode(MapNode* mapNode)
{
    // Compared before the base call, after which both would be equal.
    const bool changed = mapNode != getMapNode();
    AnnotationNode::setMapNode(mapNode);
    if (changed)
        updateTransform();
}

void GeoPositionNode::setStyle(const Symbology::Style& style)
{
    AnnotationNode::setStyle(style);
    // The style carries the altitude mode and vertical offset, so the height may change with it.
    updateTransform();
}

void GeoPositionNode::setLocalOffset(const osg::Vec3d& offset)
{
    _paxform->setPosition(offset);
}

void GeoPositionNode::setLocalRotation(const osg::Quat& rotation)
{
    _paxform->setAttitude(rotation);
}

void GeoPositionNode::setScale(const osg::Vec3f& scale)
{
    _paxform->setScale(scale);
}

bool GeoPositionNode::getWorldPosition(osg::Vec3d& out) const
{
    if (!_position.isValid())
        return false;
    // The origin of the globe frame: the local offset of the inner transform is not included.
    out = _geoxform->getMatrix().getTrans();
    return true;
}

// Derives the globe matrix from position, style and terrain. When a conversion fails it returns
// early, and the former matrix stays.
void GeoPositionNode::updateTransform()
{
    if (!_position.isValid())
        return;
    const SpatialReference* srs = _position.getSRS();
    // a point of a geocentric system near the centre has no ground: it is
    // a plain translation
    if (srs->isGeocentric() && _position.vec3d().length() < 1000.0) {
        _geoxform->setMatrix(osg::Matrixd::translate(_position.vec3d()));
        // This point does not depend on the ground, so new tiles must not mark it.
        clearTerrainExtent();
        return;
    }
    const SpatialReference* geo = geographicSRS();
    osg::Vec3d p;
    if (srs->isGeocentric()) {
        if (!geo->transformFromWorld(_position.vec3d(), p))
            return;
    } else if (!srs->transform(_position.vec3d(), geo, p)) {
        return;
    }
    support::Altitude altitude = support::Altitude::fromStyle(_style);
    // A relative position in a style that asks for nothing else is measured from the ground. A
    // geocentric point is left out, since its height came from world coordinates.
    if (altitude.mode == support::Altitude::ABSOLUTE && _position.isRelative() && !srs->isGeocentric())
        altitude.mode = support::Altitude::ABOVE_TERRAIN;
    const double h = altitude.height(getMapNode(), p.x(), p.y(), p.z());
    osg::Matrixd m;
    if (!geo->createLocalToWorld(osg::Vec3d(p.x(), p.y(), h), m))
        return;
    _geoxform->setMatrix(m);
    if (altitude.followsTerrain())
        setTerrainExtent(p.x(), p.y(), p.x(), p.y());
    else
        clearTerrainExtent();
    dirtyBound();
}

// ------------------------------------------------------------------ support
namespace support {

double terrainHeight(const MapNode* mapNode, double lon, double lat)
{
    double h = 0.0;
    if (mapNode && mapNode->getTerrainEngine()->getHeight(lon, lat, h))
        return h;
    return 0.0;
}

// Without an altitude symbol the defaults stay: absolute, no offset, no depth offset.
Altitude Altitude::fromStyle(const Symbology::Style& style)
{
    using Symbology::AltitudeSymbol;
    Altitude a;
    if (const AltitudeSymbol* alt = style.get<AltitudeSymbol>()) {
        a.offset = alt->verticalOffset()->eval();
        switch (*alt->clamping()) {
        case AltitudeSymbol::CLAMP_TO_TERRAIN: a.mode = ON_TERRAIN; break;
        case AltitudeSymbol::CLAMP_RELATIVE_TO_TERRAIN: a.mode = ABOVE_TERRAIN; break;
        default:
            // draping needs the ground
            a.mode = *alt->technique() == AltitudeSymbol::TECHNIQUE_DRAPE ? ON_TERRAIN : ABSOLUTE;
        }
    }
    // The mode decides first; a render symbol can then switch the depth offset off, but not on for
    // absolute geometry.
    a.depthOffset = a.followsTerrain();
    if (const Symbology::RenderSymbol* render = style.get<Symbology::RenderSymbol>())
        if (render->depthOffset().isSet()) {
            a.depthOffsetOptions = *render->depthOffset();
            a.depthOffset = a.depthOffset && *a.depthOffsetOptions.enabled();
        }
    return a;
}

// With ground at 200, z 50 and offset 3 the result is 203 on the terrain (z is ignored), 253 above
// the terrain and 53 absolute.
double Altitude::height(const MapNode* mapNode, double lon, double lat, double z) const
{
    switch (mode) {
    case ON_TERRAIN: return terrainHeight(mapNode, lon, lat) + offset;
    case ABOVE_TERRAIN: return terrainHeight(mapNode, lon, lat) + z + offset;
    default: return z + offset;
    }
}

// Moves vertices along their line to the eye, which changes depth but not the place on screen. The
// bias runs from minimum to maximum over the range and is capped at half the distance: a bias of
// 100 at 10 m moves the vertex 5 m, so it cannot pass the eye. scale affects the biases, not the
// ranges.
void applyDepthOffset(osg::StateSet* ss, const Symbology::DepthOffsetOptions& o, double scale)
{
    static const char* source = "uniform vec4 oe_depthOffset_params;\n" // min bias, max bias, min range, max range
                                "void oe_depth_offset(inout vec4 vertex)\n{\n"
                                "    vec3 v = vertex.xyz / vertex.w;\n"
                                "    float range = length(v);\n"
                                "    if (range <= 0.0) return;\n"
                                "    vec4 p = oe_depthOffset_params;\n"
                                "    float t = clamp((range - p.z) / max(p.w - p.z, 1.0), 0.0, 1.0);\n"
                                "    float bias = min(mix(p.x, p.y, t), range * 0.5);\n"
                                "    vertex.xyz -= (v / range) * bias * vertex.w;\n}\n";
    VirtualProgram* vp = VirtualProgram::getOrCreate(ss);
    vp->setFunction("oe_depth_offset", source, ShaderComp::LOCATION_VERTEX_VIEW, 0.9f);
    ss->addUniform(new osg::Uniform("oe_depthOffset_params",
                                    osg::Vec4f(float(o.minBias()->as(Units::METERS) * scale),
                                               float(o.maxBias()->as(Units::METERS) * scale),
                                               float(o.minRange()->as(Units::METERS)),
                                               float(o.maxRange()->as(Units::METERS)))));
}

osg::Vec3d toWorld(const SpatialReference* srs, double lon, double lat, double height)
{
    osg::Vec3d p;
    // The ellipsoid takes radians with latitude first, while the points here are degrees with
    // longitude first.
    srs->getEllipsoid()->convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), height,
                                                   p.x(), p.y(), p.z());
    return p;
}

namespace {

// The bound of a part's vertices as they were placed and added: a grown
// part's bound costs its new points, not a pass over all of them.
struct KeptBox : osg::Drawable::ComputeBoundingBoxCallback
{
    osg::BoundingBox box;
    osg::BoundingBox computeBound(const osg::Drawable&) const override { return box; }
};

} // namespace

void PlacedGeometry::add(osg::Geometry* geometry, const std::vector<osg::Vec3d>& points)
{
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setDataVariance(osg::Object::DYNAMIC); // re-placed in the update traversal
    // place and append cast this callback to KeptBox unchecked, so it must not be replaced on the
    // geometry.
    geometry->setComputeBoundingBoxCallback(new KeptBox());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(geometry);
    _root->addChild(geode.get());
    // Only the points are stored here; the vertex array is made by place.
    _parts.push_back(Part{geometry, points});
}

void PlacedGeometry::place(const MapNode* mapNode, const Altitude& altitude, double out[4])
{
    double w = 1e300, s = 1e300, e = -1e300, n = -1e300;
    bool haveCentre = false;
    for (Part& part : _parts) {
        osg::ref_ptr<osg::Vec3Array> verts = new osg::Vec3Array();
        verts->reserve(part.points.size());
        osg::BoundingBox& box = static_cast<KeptBox*>(part.geometry->getComputeBoundingBoxCallback())->box;
        // Emptied first, or the box would still cover the heights of the previous placing.
        box.init();
        for (const osg::Vec3d& p : part.points) {
            const osg::Vec3d world = toWorld(_srs.get(), p.x(), p.y(), altitude.height(mapNode, p.x(), p.y(), p.z()));
            if (!haveCentre) {
                // The first point of the first part becomes the origin for all parts. Vertices are
                // floats, which at an earth radius of 6.4 million metres step by about half a
                // metre; differences from a near origin stay fine.
                _centre = world;
                haveCentre = true;
            }
            verts->push_back(world - _centre);
            box.expandBy(verts->back());
            w = std::min(w, p.x()), e = std::max(e, p.x());
            s = std::min(s, p.y()), n = std::max(n, p.y());
        }
        // a new array: the draw thread may still read the old one
        part.geometry->setVertexArray(verts.get());
        part.geometry->dirtyBound();
    }
    // Set after the loop, because the centre is only known once a point has been placed.
    _root->setMatrix(osg::Matrixd::translate(_centre));
    if (out) {
        // Without points the rectangle comes back inverted, 1e300 to -1e300, which reads as empty.
        out[0] = w, out[1] = s, out[2] = e, out[3] = n;
    }
}

void PlacedGeometry::append(size_t index, const std::vector<osg::Vec3d>& points, const MapNode* mapNode,
                            const Altitude& altitude, double out[4])
{
    if (index >= _parts.size() || points.empty())
        return;
    Part& part = _parts[index];
    osg::Geometry* g = part.geometry.get();
    osg::Vec3Array* verts = dynamic_cast<osg::Vec3Array*>(g->getVertexArray());
    osg::DrawArrays* strip = g->getNumPrimitiveSets() ? dynamic_cast<osg::DrawArrays*>(g->getPrimitiveSet(0)) : nullptr;
    // A part that was not placed yet, or whose first primitive set is no DrawArrays, is left as it
    // was.
    if (!verts || !strip || verts->empty())
        return;
    osg::BoundingBox& box = static_cast<KeptBox*>(g->getComputeBoundingBoxCallback())->box;
    // The arrays grow in place: the geometry is dynamic, so no frame still
    // draws it while the update traversal changes it.
    for (const osg::Vec3d& p : points) {
        const osg::Vec3d world = toWorld(_srs.get(), p.x(), p.y(), altitude.height(mapNode, p.x(), p.y(), p.z()));
        // Relative to the centre of the last place, as the vertices already in the array are;
        // moving the centre here would shift those.
        verts->push_back(world - _centre);
        box.expandBy(verts->back());
        // Kept so that the next place computes the added points too.
        part.points.push_back(p);
        // out is widened, not reset: the caller passes the rectangle of what is already drawn, and
        // null is not allowed.
        out[0] = std::min(out[0], p.x()), out[2] = std::max(out[2], p.x());
        out[1] = std::min(out[1], p.y()), out[3] = std::max(out[3], p.y());
    }
    verts->dirty();
    // The strip draws a fixed count, so the new vertices stay unseen until it is raised.
    strip->setCount(static_cast<GLsizei>(verts->size()));
    strip->dirty();
    g->dirtyBound();
}

} // namespace support

} // namespace Annotation
} // namespace earth
