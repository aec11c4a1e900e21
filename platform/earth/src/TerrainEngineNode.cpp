#include <earth/Map.h>
#include <earth/TerrainEngineNode.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/PagedLOD>
#include <osg/observer_ptr>
#include <osg/Texture2D>
#include <osgDB/FileNameUtils>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace earth {

namespace {

std::mutex g_engineMutex;
std::map<unsigned, osg::observer_ptr<TerrainEngineNode>> g_engines; // removed in the destructor
unsigned g_engineUid = 0;

const unsigned kMinLevels = 5;  // a smooth sphere even without data
const unsigned kMaxLevels = 20;
const float kRangeFactor = 6.0f; // a tile splits when the eye is within this many radii

std::string tileFileName(const TileKey& key, unsigned uid)
{
    return std::to_string(key.getLOD()) + "_" + std::to_string(key.getTileX()) + "_" + std::to_string(key.getTileY()) +
           "." + std::to_string(uid) + ".earth_tile";
}

// Deepest map level worth paging for a layer: where the map's tiles,
// with samplesPerTile samples across, match the source's own pixels.
unsigned dataLevel(const TerrainLayer* layer, const Profile* mapProfile, unsigned samplesPerTile)
{
    const TileSource* src = layer->getTileSource();
    if (!src || layer->getStatus().isError() || !src->getProfile())
        return 0;
    double sw, sh;
    src->getProfile()->getTileDimensions(src->getMaxLevel(), sw, sh);
    const GeoExtent& data = src->getDataExtent();
    const double perUnit = data.width() > 0 ? layer->getDataExtentLatLong().width() / data.width() : 1.0;
    const double pixel = sw * perUnit / std::max(1u, src->getPixelsPerTile());
    double mw, mh;
    mapProfile->getTileDimensions(0, mw, mh);
    const double level = std::ceil(std::log2(mw / samplesPerTile / std::max(1e-12, pixel)) - 1e-9);
    return static_cast<unsigned>(std::max(0.0, level));
}

const osg::Vec4 kBaseColour(0.55f, 0.6f, 0.65f, 1.0f); // where no image has data

} // namespace

// The images of one tile, layer by layer, and their composite: shown or
// faded layers are blended again in place without reading any tile.
struct TileImages : public osg::Referenced
{
    std::vector<std::pair<osg::observer_ptr<ImageLayer>, osg::ref_ptr<osg::Image>>> layers;
    osg::ref_ptr<osg::Image> composite;

    // Blends the visible layers, bottom to top with their opacity, over the
    // base colour.
    void recomposite()
    {
        unsigned char* d = composite->data();
        const size_t n = static_cast<size_t>(composite->s()) * composite->t();
        for (size_t i = 0; i < n; ++i) {
            d[i * 4 + 0] = static_cast<unsigned char>(kBaseColour.r() * 255.0f + 0.5f);
            d[i * 4 + 1] = static_cast<unsigned char>(kBaseColour.g() * 255.0f + 0.5f);
            d[i * 4 + 2] = static_cast<unsigned char>(kBaseColour.b() * 255.0f + 0.5f);
            d[i * 4 + 3] = 255;
        }
        for (auto& entry : layers) {
            osg::ref_ptr<ImageLayer> layer;
            if (!entry.first.lock(layer) || !layer->getVisible() || layer->getOpacity() <= 0.0f)
                continue;
            const osg::Image* src = entry.second.get();
            if (src->s() != composite->s() || src->t() != composite->t())
                continue;
            const float opacity = layer->getOpacity();
            const unsigned char* s = src->data();
            for (size_t i = 0; i < n; ++i) {
                const float a = s[i * 4 + 3] / 255.0f * opacity;
                for (int c = 0; c < 3; ++c)
                    d[i * 4 + c] = static_cast<unsigned char>(s[i * 4 + c] * a + d[i * 4 + c] * (1.0f - a) + 0.5f);
            }
        }
        composite->dirty();
    }
};

namespace {

// The tile's images from every enabled image layer; null when none has data.
TileImages* tileImages(const Map* map, const TileKey& key)
{
    ImageLayerVector layers;
    map->getImageLayers(layers);
    osg::ref_ptr<TileImages> tile = new TileImages();
    for (const auto& layer : layers) {
        if (!layer->getEnabled())
            continue;
        GeoImage img = layer->createImage(key);
        if (img.valid())
            tile->layers.emplace_back(layer.get(), img.getImage());
    }
    if (tile->layers.empty())
        return nullptr;
    const osg::Image* first = tile->layers.front().second.get();
    tile->composite = new osg::Image();
    tile->composite->allocateImage(first->s(), first->t(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    tile->recomposite();
    return tile.release();
}

// Reads the tiles that the pager asks for.
class ReaderWriterEarthTile : public osgDB::ReaderWriter
{
public:
    ReaderWriterEarthTile() { supportsExtension("earth_tile", "terrain tile of the earth layer"); }
    const char* className() const override { return "earth tile reader"; }

    ReadResult readNode(const std::string& name, const osgDB::Options*) const override
    {
        if (osgDB::getLowerCaseFileExtension(name) != "earth_tile")
            return ReadResult::FILE_NOT_HANDLED;
        unsigned lod, x, y, uid;
        if (std::sscanf(name.c_str(), "%u_%u_%u.%u.", &lod, &x, &y, &uid) != 4)
            return ReadResult::FILE_NOT_FOUND;
        osg::ref_ptr<TerrainEngineNode> engine;
        {
            std::lock_guard<std::mutex> lock(g_engineMutex);
            auto it = g_engines.find(uid);
            if (it != g_engines.end())
                it->second.lock(engine); // null when the engine is being destroyed
        }
        if (!engine.valid())
            return ReadResult::FILE_NOT_FOUND; // the terrain was rebuilt or closed meanwhile
        osg::ref_ptr<const Map> map = engine->getMap();
        TileKey key(lod, x, y, map->getProfile());
        osg::Node* node = engine->createChildren(key);
        return node ? ReadResult(node) : ReadResult::FILE_NOT_FOUND;
    }
};

osgDB::RegisterReaderWriterProxy<ReaderWriterEarthTile> g_earthTileProxy;

} // namespace

TerrainEngineNode::TerrainEngineNode(const Map* map, unsigned samples) : _map(map), _samples(std::max(2u, samples))
{
    {
        std::lock_guard<std::mutex> lock(g_engineMutex);
        _uid = ++g_engineUid;
        g_engines[_uid] = this;
    }
    _maxLevel = kMinLevels;
    LayerVector layers;
    map->getLayers(layers);
    for (const auto& l : layers)
        if (const TerrainLayer* t = dynamic_cast<const TerrainLayer*>(l.get()))
            if (t->getEnabled()) {
                const bool heights = dynamic_cast<const ElevationLayer*>(t) != nullptr;
                _maxLevel = std::max(_maxLevel, dataLevel(t, map->getProfile(), heights ? _samples - 1 : 256));
            }
    _maxLevel = std::min(_maxLevel, kMaxLevels);

    std::vector<TileKey> roots;
    map->getProfile()->getRootKeys(roots);
    for (const TileKey& key : roots)
        addChild(createTile(key));

    osg::StateSet* ss = getOrCreateStateSet();
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::ON);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
}

TerrainEngineNode::~TerrainEngineNode()
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_engines.erase(_uid);
}

void TerrainEngineNode::recompositeImages()
{
    struct Visitor : osg::NodeVisitor
    {
        Visitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
                if (TileImages* images = dynamic_cast<TileImages*>(geode.getDrawable(i)->getUserData()))
                    images->recomposite();
        }
    } visitor;
    accept(visitor);
}

TerrainEngineNode* TerrainEngineNode::find(unsigned uid)
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    auto it = g_engines.find(uid);
    return it == g_engines.end() ? nullptr : it->second.get();
}

osg::Node* TerrainEngineNode::createTile(const TileKey& key) const
{
    osg::ref_ptr<osg::Node> geometry = createGeometry(key);
    if (!geometry.valid())
        return nullptr;
    if (key.getLOD() >= _maxLevel)
        return geometry.release();

    const osg::BoundingSphere bs = geometry->getBound();
    const float range = bs.radius() * kRangeFactor;
    osg::ref_ptr<osg::PagedLOD> plod = new osg::PagedLOD();
    plod->setName(key.str());
    plod->setCenterMode(osg::LOD::USER_DEFINED_CENTER);
    plod->setCenter(bs.center());
    plod->setRadius(bs.radius());
    plod->addChild(geometry.get(), range, FLT_MAX);
    plod->setFileName(1, tileFileName(key, _uid));
    plod->setRange(1, 0.0f, range);
    plod->setPriorityOffset(1, static_cast<float>(key.getLOD()));
    return plod.release();
}

osg::Node* TerrainEngineNode::createChildren(const TileKey& key) const
{
    osg::ref_ptr<osg::Group> group = new osg::Group();
    for (unsigned q = 0; q < 4; ++q)
        if (osg::Node* child = createTile(key.createChildKey(q)))
            group->addChild(child);
    return group->getNumChildren() == 4 ? group.release() : nullptr;
}

osg::Node* TerrainEngineNode::createGeometry(const TileKey& key) const
{
    const GeoExtent& e = key.getExtent();
    const osg::EllipsoidModel* ellipsoid = _map->getSRS()->getEllipsoid();
    const unsigned n = _samples;

    // heights: the top-most elevation layer with data wins
    ElevationLayerVector elevation;
    _map->getElevationLayers(elevation);
    std::vector<GeoHeightField> fields;
    for (auto it = elevation.rbegin(); it != elevation.rend(); ++it)
        if ((*it)->getEnabled() && (*it)->getVisible()) {
            GeoHeightField hf = (*it)->createHeightField(key);
            if (hf.valid())
                fields.push_back(hf);
        }

    // local frame at the tile centre keeps float vertices precise
    double cx, cy;
    e.getCentroid(cx, cy);
    osg::Vec3d centre;
    ellipsoid->convertLatLongHeightToXYZ(osg::DegreesToRadians(cy), osg::DegreesToRadians(cx), 0.0, centre.x(),
                                         centre.y(), centre.z());

    osg::ref_ptr<osg::Vec3Array> verts = new osg::Vec3Array();
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array();
    osg::ref_ptr<osg::Vec2Array> tex = new osg::Vec2Array();
    std::vector<osg::Vec3d> world(static_cast<size_t>(n) * n);
    std::vector<osg::Vec3d> up(world.size());
    for (unsigned r = 0; r < n; ++r) {
        const double lat = e.south() + e.height() * r / (n - 1);
        for (unsigned c = 0; c < n; ++c) {
            const double lon = e.west() + e.width() * c / (n - 1);
            float h = 0.0f;
            for (const GeoHeightField& f : fields)
                if (f.getElevation(lon, lat, h))
                    break;
            osg::Vec3d p;
            ellipsoid->convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), h, p.x(), p.y(),
                                                 p.z());
            const size_t i = static_cast<size_t>(r) * n + c;
            world[i] = p;
            up[i] = ellipsoid->computeLocalUpVector(p.x(), p.y(), p.z());
            verts->push_back(p - centre);
            tex->push_back(osg::Vec2(float(c) / (n - 1), float(r) / (n - 1)));
        }
    }
    // normals from the grid's neighbours
    for (unsigned r = 0; r < n; ++r)
        for (unsigned c = 0; c < n; ++c) {
            const size_t i = static_cast<size_t>(r) * n + c;
            const osg::Vec3d dx = world[r * n + std::min(c + 1, n - 1)] - world[r * n + (c > 0 ? c - 1 : 0)];
            const osg::Vec3d dy = world[std::min(r + 1, n - 1) * n + c] - world[(r > 0 ? r - 1 : 0) * n + c];
            osg::Vec3d nrm = dx ^ dy;
            if (nrm.normalize() == 0.0 || nrm * up[i] <= 0.0)
                nrm = up[i];
            normals->push_back(nrm);
        }

    osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (unsigned r = 0; r + 1 < n; ++r)
        for (unsigned c = 0; c + 1 < n; ++c) {
            const unsigned i = r * n + c;
            tris->push_back(i);
            tris->push_back(i + 1);
            tris->push_back(i + n + 1);
            tris->push_back(i);
            tris->push_back(i + n + 1);
            tris->push_back(i + n);
        }

    // skirts hang from the edges and hide cracks between levels
    const double skirt = std::max(10.0, e.height() * 111000.0 * 0.05);
    std::vector<unsigned> rim;
    for (unsigned c = 0; c < n; ++c) rim.push_back(c);                       // south, west to east
    for (unsigned r = 1; r < n; ++r) rim.push_back(r * n + n - 1);           // east, south to north
    for (unsigned c = n - 1; c-- > 0;) rim.push_back((n - 1) * n + c);       // north, east to west
    for (unsigned r = n - 1; r-- > 0;) rim.push_back(r * n);                 // west, north to south
    const unsigned base = static_cast<unsigned>(verts->size());
    for (unsigned i : rim) {
        verts->push_back((world[i] - up[i] * skirt) - centre);
        normals->push_back((*normals)[i]);
        tex->push_back((*tex)[i]);
    }
    for (size_t k = 0; k + 1 < rim.size(); ++k) {
        const unsigned a = rim[k], b = rim[k + 1];
        const unsigned sa = base + static_cast<unsigned>(k), sb = sa + 1;
        // outward-facing seen from outside the tile
        tris->push_back(a);
        tris->push_back(sa);
        tris->push_back(sb);
        tris->push_back(a);
        tris->push_back(sb);
        tris->push_back(b);
    }

    osg::ref_ptr<osg::Geometry> geom = new osg::Geometry();
    geom->setUseDisplayList(false);
    geom->setUseVertexBufferObjects(true);
    geom->setVertexArray(verts.get());
    geom->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    geom->setTexCoordArray(0, tex.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array();
    geom->addPrimitiveSet(tris.get());

    osg::ref_ptr<TileImages> images = tileImages(_map.get(), key);
    if (images.valid()) {
        colour->push_back(osg::Vec4(1, 1, 1, 1));
        geom->setUserData(images.get());
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(images->composite.get());
        texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
        texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        texture->setResizeNonPowerOfTwoHint(false);
        texture->setUnRefImageDataAfterApply(false); // blended again when layers fade or hide
        geom->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    } else {
        colour->push_back(kBaseColour);
    }
    geom->setColorArray(colour.get(), osg::Array::BIND_OVERALL);

    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(geom.get());
    osg::ref_ptr<osg::MatrixTransform> xform = new osg::MatrixTransform(osg::Matrixd::translate(centre));
    xform->setName(key.str());
    xform->addChild(geode.get());
    return xform.release();
}

} // namespace earth
