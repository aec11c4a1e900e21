/*
 * Paints land cover onto terrain in two ways: as imagery blended from one texture per class, and
 * as crossed billboards standing on the ground near the eye. The catalog maps class names to
 * images, and the tile source lines these up with the class indices in its initialisation, which
 * must come before any tile is made. Ground cover does its work during the cull: it finds the
 * wanted tiles from the eye position, builds the missing ones and drops those no longer wanted.
 * Terrain callbacks discard tiles whose heights have become too coarse, under the mutex that also
 * guards the cull's update.
 */
#include <earth/FileUtils.h>
#include <earth/MapNode.h>
#include <earth/Splat.h>
#include <earth/TerrainEngineNode.h>
#include <earth/XmlUtils.h>

#include "AnnotationSupport.h"

#include <osg/AlphaFunc>
#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/Texture2D>
#include <osg/observer_ptr>
#include <osgDB/ReadFile>
#include <osgUtil/CullVisitor>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <sstream>

namespace earth {
namespace Splat {

// Returns null when the document has no catalog element or when not one texture could be read, so
// a catalog that comes back holds at least one picture. The result has no owner yet; the caller
// must take it into a ref_ptr.
SplatCatalog* SplatCatalog::read(const std::string& location, const osgDB::Options* options)
{
    osg::ref_ptr<XmlDocument> doc = XmlDocument::load(location, options);
    XmlElement* root = doc.valid() ? doc->getSubElement("catalog") : nullptr;
    if (!root) {
        OSG_NOTICE << "earth: no splat catalog in \"" << location << "\"" << std::endl;
        return nullptr;
    }
    osg::ref_ptr<SplatCatalog> catalog = new SplatCatalog();
    catalog->_name = root->getAttr("name");
    for (const auto& n : root->getChildren()) {
        auto* c = static_cast<XmlElement*>(n.get());
        // The cast above is only used once isElement() has held, because the test stops there for
        // other nodes.
        if (!n->isElement() || c->getName() != "class")
            continue;
        XmlElement* range = c->getSubElement("range");
        const std::string file = range ? range->getSubElementText("primary") : std::string();
        if (file.empty())
            continue;
        const std::string path = getFullPath(location, toUnixPath(file));
        osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(path, options);
        // A failed image costs only its own class. The size test matters because createImage()
        // scales pixel positions by s() and t() and needs at least one texel. If two classes share
        // a name, the later readable one wins.
        if (image.valid() && image->s() > 0 && image->t() > 0)
            catalog->_textures[c->getAttr("name")] = image;
        else
            OSG_WARN << "earth: splat texture \"" << path << "\" cannot be read; class \"" << c->getAttr("name")
                     << "\" left out" << std::endl;
    }
    if (catalog->_textures.empty()) {
        OSG_NOTICE << "earth: splat catalog \"" << location << "\" names no readable texture" << std::endl;
        return nullptr;
    }
    return catalog.release();
}

// Gives null for a class without a picture. The catalog keeps ownership of the image.
osg::Image* SplatCatalog::getTexture(const std::string& lcClass) const
{
    auto it = _textures.find(lcClass);
    return it == _textures.end() ? nullptr : it->second.get();
}

namespace {

const unsigned kSamples = 32; // coverage samples across a tile

// Turns a coarse grid of class indices into a blended picture. Its members are filled by
// initialize() and only read by createImage().
class SplatTileSource : public TileSource
{
public:
    SplatTileSource(LandCoverLayer* landCover, SplatCatalog* catalog)
        : TileSource(TileSourceOptions()), _landCover(landCover), _catalog(catalog)
    {
    }

    Status initialize(const osgDB::Options*) override
    {
        if (!_landCover.valid() || !_catalog.valid())
            return _status = Status(Status::ConfigurationError, "a splat layer needs land cover and a catalog");
        // The options and class names below are asked for only once the land cover has opened; its
        // error becomes this source's own status.
        Status s = _landCover->open();
        if (s.isError())
            return _status = s;
        _profile = Profile::create("global-geodetic");
        _dataExtent = _profile->getExtent();
        const unsigned deepest = _landCover->options().maxDataLevel().isSet() ? *_landCover->options().maxDataLevel() : 14u;
        // Land cover that ends at level 14 gives splat tiles down to 19; one that ends at 20 is
        // held at 23.
        _maxLevel = std::min(23u, deepest + 5); // the textures' detail goes finer than the coverage
        _dataExtents.assign(1, DataExtent(_dataExtent, 0, _maxLevel));
        // The position in this list is the class index found in the coverage, so a class without a
        // texture must still take its place as a null entry. Skipping it would shift the pictures
        // of the classes after it.
        for (const std::string& name : _landCover->getClassNames())
            _textures.push_back(_catalog->getTexture(name));
        return _status = Status();
    }

    osg::Image* createImage(const TileKey& key) override
    {
        std::vector<int> cover;
        // Fills kSamples by kSamples class indices, row by row. A negative index is treated below
        // as no class.
        if (!_landCover->createCoverage(key, kSamples, cover))
            return nullptr;
        const unsigned size = _tileSize;
        osg::ref_ptr<osg::Image> image = new osg::Image();
        image->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        // Neighbours beyond the tile's edge repeat the edge sample, as only this tile's coverage
        // is at hand.
        auto sampleAt = [&](int i, int j) {
            i = std::min(int(kSamples) - 1, std::max(0, i));
            j = std::min(int(kSamples) - 1, std::max(0, j));
            return cover[size_t(j) * kSamples + i];
        };
        for (unsigned y = 0; y < size; ++y)
            for (unsigned x = 0; x < size; ++x) {
                // the four coverage samples around the pixel and their weights
                const double u = (x + 0.5) * kSamples / size - 0.5, v = (y + 0.5) * kSamples / size - 0.5;
                // Samples sit at the centres of their cells, hence the half steps. With 256
                // pixels, x = 0 gives u = -0.4375, so i0 = -1 and fu = 0.5625; both neighbours
                // clamp to sample 0. floor is needed because a plain cast would round -0.4375 up
                // to 0.
                const int i0 = int(std::floor(u)), j0 = int(std::floor(v));
                const double fu = u - i0, fv = v - j0;
                const double w[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
                const int k[4] = {sampleAt(i0, j0), sampleAt(i0 + 1, j0), sampleAt(i0, j0 + 1), sampleAt(i0 + 1, j0 + 1)};
                osg::Vec4d sum; // premultiplied
                for (int q = 0; q < 4; ++q) {
                    // Classes without a picture add neither colour nor alpha, so the ground fades
                    // to transparent towards them.
                    const osg::Image* t = k[q] >= 0 ? _textures[k[q]].get() : nullptr;
                    if (!t || w[q] <= 0.0)
                        continue;
                    // The texture is stretched once over the whole tile and read at the nearest
                    // texel: for 512 texels and 256 pixels, x = 10 reads column 20.
                    const osg::Vec4 c = t->getColor(x * t->s() / size, y * t->t() / size);
                    sum += osg::Vec4d(c.r() * c.a(), c.g() * c.a(), c.b() * c.a(), c.a()) * w[q];
                }
                unsigned char* px = image->data(x, y);
                // Dividing by the summed alpha undoes the premultiplication, so a missing
                // neighbour thins the colour without darkening it. Opaque red at weight 0.5 beside
                // nothing sums to red 0.5 and alpha 0.5, which is stored as red 255 and alpha 128.
                // Zero alpha would divide by zero and gives black instead.
                const double a = sum.w();
                for (int c = 0; c < 3; ++c)
                    px[c] = a > 0 ? (unsigned char)std::lround(std::min(1.0, sum[c] / a) * 255.0) : 0;
                px[3] = (unsigned char)std::lround(std::min(1.0, a) * 255.0);
            }
        return image.release();
    }

private:
    osg::ref_ptr<LandCoverLayer> _landCover;
    osg::ref_ptr<SplatCatalog> _catalog;
    std::vector<osg::ref_ptr<osg::Image>> _textures; // by class index
};

} // namespace

// Null arguments pass through here; the tile source's initialize() reports them as a configuration
// error.
SplatLayer::SplatLayer(const std::string& name, LandCoverLayer* landCover, SplatCatalog* catalog)
    : ImageLayer(ImageLayerOptions(name, TileSourceOptions()), new SplatTileSource(landCover, catalog))
{
}

// ------------------------------------------------------------ ground cover
GroundCoverBiomeOptions::GroundCoverBiomeOptions(const ConfigOptions& options) : ConfigOptions(options)
{
    // One string of class names separated by white space; GroundCoverNode splits it.
    _conf.getIfSet("classes", _classes);
}

GroundCoverOptions::GroundCoverOptions(const ConfigOptions& options) : ConfigOptions(options)
{
    _conf.getIfSet("name", _name);
    _conf.getIfSet("max_distance", _maxDistance);
    _conf.getIfSet("density", _density);
    _conf.getIfSet("fill", _fill);
    _conf.getIfSet("brightness", _brightness);
    _conf.getIfSet("contrast", _contrast);
    _conf.getIfSet("wind", _wind);
}

namespace {

// Caps a tile at 64 * 64 = 4096 candidates, whatever the density asks for.
const unsigned kMaxCells = 64;  // candidates along a tile edge at most
const size_t kMaxTiles = 400;   // tiles around the eye at most

// A repeatable number in [0, 1) for a candidate of a tile.
double chance(const TileKey& key, unsigned i, unsigned j, unsigned salt)
{
    // The result depends on nothing but the arguments, so a tile that is built again gets the same
    // plants in the same places. The salt gives one candidate several separate draws: whether it
    // grows, which symbol, and its two offsets.
    unsigned long long h = key.getLOD() * 0x9E3779B97F4A7C15ull ^ key.getTileX() * 0xC2B2AE3D27D4EB4Full ^
                           key.getTileY() * 0x165667B19E3779F9ull ^ (i * 131071ull + j) * 0xff51afd7ed558ccdull ^ salt;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    // Keeps the top 53 bits, as many as a double holds exactly, and scales by 2 to the power -53.
    // The result stays below 1, which the symbol index in build() relies on.
    return (h >> 11) * (1.0 / 9007199254740992.0);
}

// The symbol's picture through contrast and brightness, drawn with its
// transparent parts cut away.
osg::Texture2D* pictureOf(const osg::Image* image, float contrast, float brightness)
{
    osg::ref_ptr<osg::Image> out = new osg::Image();
    out->allocateImage(image->s(), image->t(), 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < image->t(); ++y)
        for (int x = 0; x < image->s(); ++x) {
            osg::Vec4 c = image->getColor(x, y);
            // Contrast spreads the channels about mid-grey, then brightness scales them; alpha is
            // left alone. With contrast 1.5 and brightness 1.2, 0.7 becomes (0.2 * 1.5 + 0.5) *
            // 1.2 = 0.96.
            for (int k = 0; k < 3; ++k)
                c[k] = osg::clampBetween(((c[k] - 0.5f) * contrast + 0.5f) * brightness, 0.0f, 1.0f);
            out->setColor(c, x, y);
        }
    osg::Texture2D* texture = new osg::Texture2D(out.get());
    // Clamping keeps filtering at one border from picking up texels of the opposite one, which
    // would show as a line along the billboard's edge.
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setResizeNonPowerOfTwoHint(false);
    return texture;
}

// The classes a set of symbols grows on; one symbol is drawn for each plant.
struct Biome
{
    std::set<std::string> classes;
    std::vector<osg::ref_ptr<Symbology::BillboardSymbol>> symbols;
};

class GroundCoverNode;

// Tells a ground cover that finer terrain came in.
class GroundCoverTerrainCallback : public TerrainCallback
{
public:
    explicit GroundCoverTerrainCallback(GroundCoverNode* node) : _node(node) {}
    void onTileAdded(const TileKey& key) override;
    bool isAlive() const override { return _node.valid(); }

private:
    // An observer, so that the terrain engine's hold on the callback does not keep the ground
    // cover alive.
    osg::observer_ptr<GroundCoverNode> _node;
};

// One ground cover's billboards in the tiles around the eye. A tile whose
// heights came from coarser terrain than what has since arrived under it is
// built again, so the pictures keep standing on the ground.
class GroundCoverNode : public osg::Group
{
public:
    GroundCoverNode(unsigned lod, LandCoverLayer* landCover, GroundCover* cover, MapNode* mapNode)
        : _lod(lod), _landCover(landCover), _options(cover->getOptions()), _mapNode(mapNode)
    {
        _terrainCallback = new GroundCoverTerrainCallback(this);
        mapNode->getTerrainEngine()->addTerrainCallback(_terrainCallback.get());
        // With culling on, a group that has no children yet could be culled away before traverse()
        // ever got to make them.
        setCullingActive(false); // made during the cull
        for (const GroundCoverBiomeOptions& b : _options.biomes()) {
            Biome biome;
            std::istringstream names(b.biomeClasses().isSet() ? *b.biomeClasses() : std::string());
            for (std::string n; names >> n;)
                biome.classes.insert(n);
            // Symbols that share an image share one texture. Contrast and brightness are worked in
            // here once, so later changes to the options would not show.
            for (const auto& symbol : b.symbols())
                if (symbol.valid() && symbol->getImage() && !_textures.count(symbol->getImage()))
                    _textures[symbol->getImage()] =
                        pictureOf(symbol->getImage(), *_options.contrast(), *_options.brightness());
            biome.symbols = b.symbols();
            _biomes.push_back(biome);
        }
        osg::StateSet* ss = getOrCreateStateSet();
        // The billboards carry no normals, so lighting has nothing to work with.
        ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
        // Each picture is a single quad that has to be seen from both sides.
        ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
        // Fragments are either kept or dropped at alpha 0.5, so the billboards need no sorting
        // from back to front.
        ss->setAttributeAndModes(new osg::AlphaFunc(osg::AlphaFunc::GREATER, 0.5f), osg::StateAttribute::ON);
    }

    ~GroundCoverNode() override
    {
        // The map may be gone before this node is; then there is no engine left to deregister
        // from.
        osg::ref_ptr<MapNode> mapNode;
        if (_mapNode.lock(mapNode))
            mapNode->getTerrainEngine()->removeTerrainCallback(_terrainCallback.get());
    }

    // Finer terrain under a built tile: build it again at the next look.
    void terrainArrived(const TileKey& key)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const GeoExtent& k = key.getExtent();
        for (auto it = _coarsestSample.begin(); it != _coarsestSample.end();) {
            const GeoExtent& e = it->first.getExtent();
            // Strict comparisons: tiles that merely share an edge do not overlap.
            const bool under = k.west() < e.east() && k.east() > e.west() && k.south() < e.north() && k.north() > e.south();
            // A tile with a height from level 9 is dropped when level 10 arrives under it, but not
            // for another level 9 tile.
            if (under && key.getLOD() > it->second) {
                // This has to come before the erase below, which destroys the key that it->first
                // refers to.
                _tiles.erase(it->first);
                // With _shown empty, the next non-empty wanted list differs from it, so update()
                // gets past its early return and builds the dropped tile if it is still wanted.
                _shown.clear();
                it = _coarsestSample.erase(it);
            } else {
                ++it;
            }
        }
    }

    void traverse(osg::NodeVisitor& nv) override
    {
        osgUtil::CullVisitor* cv = nv.asCullVisitor();
        osg::ref_ptr<MapNode> mapNode;
        // Only a cull visitor knows the eye, so other visitors just walk the children already
        // there.
        if (cv && _mapNode.lock(mapNode)) {
            std::lock_guard<std::mutex> lock(_mutex);
            update(cv->getCurrentCamera()->getInverseViewMatrix().getTrans(), mapNode.get());
        }
        osg::Group::traverse(nv);
    }

private:
    // Brings the children in line with the tiles around the eye. The caller must hold _mutex.
    void update(const osg::Vec3d& eye, MapNode* mapNode)
    {
        const SpatialReference* geo = mapNode->getMapSRS()->getGeographicSRS();
        double lat, lon, h;
        geo->getEllipsoid()->convertXYZToLatLongHeight(eye.x(), eye.y(), eye.z(), lat, lon, h);
        lat = osg::RadiansToDegrees(lat), lon = osg::RadiansToDegrees(lon);
        double ground = 0.0;
        mapNode->getTerrainEngine()->getHeight(lon, lat, ground);
        const double reach = *_options.maxDistance();
        std::vector<TileKey> wanted;
        // The eye's height above the ground counts here, not above the ellipsoid. Beyond the reach
        // the wanted list stays empty.
        if (h - ground < reach) {
            // Metres to degrees, at 111320 metres per degree. A reach of 1000 at latitude 60 gives
            // about 0.009 degrees of latitude and 0.018 of longitude. The floor of 0.01 keeps the
            // longitude span finite at the poles.
            const double dLat = reach / 111320.0, dLon = reach / (111320.0 * std::max(0.01, std::cos(osg::DegreesToRadians(lat))));
            profile()->getIntersectingTiles(GeoExtent(geo, lon - dLon, std::max(-90.0, lat - dLat), lon + dLon,
                                                      std::min(90.0, lat + dLat)),
                                            _lod, wanted);
            if (wanted.size() > kMaxTiles) { // the nearest
                auto away = [&](const TileKey& k) {
                    double x, y;
                    k.getExtent().getCentroid(x, y);
                    return (x - lon) * (x - lon) + (y - lat) * (y - lat);
                };
                std::stable_sort(wanted.begin(), wanted.end(),
                                 [&](const TileKey& a, const TileKey& b) { return away(a) < away(b); });
                wanted.resize(kMaxTiles);
                // Back to key order, which does not depend on the eye. In order of distance, a
                // small move would reshuffle the same tiles and defeat the comparison with _shown.
                std::sort(wanted.begin(), wanted.end());
            }
        }
        if (wanted == _shown)
            return;
        std::map<TileKey, osg::ref_ptr<osg::Node>> kept;
        std::map<TileKey, unsigned> sampled;
        // The nodes survive this, as _tiles still holds them until the swap.
        removeChildren(0, getNumChildren());
        for (const TileKey& key : wanted) {
            auto it = _tiles.find(key);
            osg::ref_ptr<osg::Node> tile;
            if (it != _tiles.end()) {
                tile = it->second;
                if (_coarsestSample.count(key))
                    sampled[key] = _coarsestSample[key];
            } else {
                unsigned coarsest = ~0u;
                // A null result leaves no entry in sampled, since an empty tile has no heights to
                // go stale.
                tile = build(key, mapNode, coarsest);
                if (tile.valid())
                    sampled[key] = coarsest;
            }
            // Empty tiles are remembered as null too, otherwise they would be built anew at each
            // change of the wanted list.
            kept[key] = tile;
            if (tile.valid())
                addChild(tile.get());
        }
        // Whatever was not wanted stays behind in kept and is let go when the function returns.
        _tiles.swap(kept);
        _coarsestSample.swap(sampled);
        _shown = wanted;
    }

    static const Profile* profile()
    {
        static osg::ref_ptr<const Profile> p = Profile::create("global-geodetic");
        return p.get();
    }

    // The billboards of a tile: one geometry per picture, around the tile's
    // centre; null when nothing grows there. coarsest: the lowest terrain
    // level a height came from.
    osg::Node* build(const TileKey& key, MapNode* mapNode, unsigned& coarsest)
    {
        const GeoExtent& e = key.getExtent();
        const double midLat = osg::DegreesToRadians(e.south() + e.height() / 2);
        const double hectares = e.width() * 111320.0 * std::cos(midLat) * e.height() * 111320.0 / 1e4;
        // Density counts candidates per hectare, and the square root turns the total into cells
        // along an edge. A tile of 0.01 by 0.01 degrees at the equator has about 124 hectares;
        // density 4 gives about 496 candidates, so n = 23.
        const unsigned n = unsigned(osg::clampBetween(std::ceil(std::sqrt(std::max(0.0f, *_options.density()) * hectares)),
                                                      1.0, double(kMaxCells)));
        std::vector<int> cover;
        if (!_landCover.valid() || !_landCover->createCoverage(key, n, cover))
            return nullptr;
        const SpatialReference* geo = mapNode->getMapSRS()->getGeographicSRS();
        osg::Vec3d centre = Annotation::support::toWorld(geo, e.west() + e.width() / 2, e.south() + e.height() / 2, 0.0);
        std::map<osg::Image*, osg::ref_ptr<osg::Geometry>> byPicture;
        const std::vector<std::string>& names = _landCover->getClassNames();
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i) {
                const int k = cover[j * n + i];
                // Fill is the share of candidates that grow: 0.25 keeps about a quarter. The test
                // for a negative k also guards names[k] below.
                if (k < 0 || chance(key, i, j, 1) >= *_options.fill())
                    continue;
                const Biome* biome = nullptr;
                // The search does not stop at the first match, so the last biome that lists the
                // class wins.
                for (const Biome& b : _biomes)
                    if (b.classes.count(names[k]) && !b.symbols.empty())
                        biome = &b;
                if (!biome)
                    continue;
                const auto& symbol = biome->symbols[size_t(chance(key, i, j, 2) * biome->symbols.size())];
                if (!symbol.valid() || !symbol->getImage())
                    continue;
                // Each plant lands at a random spot inside its own cell, which breaks up the grid
                // yet keeps it near the coverage sample that chose it.
                const double lon = e.west() + (i + chance(key, i, j, 3)) * e.width() / n;
                const double lat = e.south() + (j + chance(key, i, j, 4)) * e.height() / n;
                double height = 0.0;
                unsigned level = 0;
                // A failed height query counts as level 0, so any finer terrain arriving under the
                // tile has it built again.
                if (mapNode->getTerrainEngine()->getHeight(lon, lat, height, &level))
                    coarsest = std::min(coarsest, level);
                else
                    coarsest = 0;
                osg::ref_ptr<osg::Geometry>& g = byPicture[symbol->getImage()];
                if (!g.valid()) {
                    g = new osg::Geometry();
                    g->setVertexArray(new osg::Vec3Array());
                    g->setTexCoordArray(0, new osg::Vec2Array(), osg::Array::BIND_PER_VERTEX);
                    osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array();
                    white->push_back(osg::Vec4(1, 1, 1, 1));
                    g->setColorArray(white.get(), osg::Array::BIND_OVERALL);
                    g->getOrCreateStateSet()->setTextureAttributeAndModes(0, _textures[symbol->getImage()].get(),
                                                                          osg::StateAttribute::ON);
                }
                addBillboard(*g, geo, lon, lat, height, *symbol->width(), *symbol->height(), centre);
            }
        if (byPicture.empty())
            return nullptr;
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        for (auto& p : byPicture) {
            // Counted only now that all billboards are in; each has added eight vertices, two
            // quads.
            const unsigned count = unsigned(static_cast<osg::Vec3Array*>(p.second->getVertexArray())->size());
            p.second->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, count));
            geode->addDrawable(p.second.get());
        }
        // The vertices are floats relative to the centre, and the double matrix moves them back.
        // At the earth's radius in metres a float can only step by about half a metre.
        osg::ref_ptr<osg::MatrixTransform> tile = new osg::MatrixTransform(osg::Matrixd::translate(centre));
        tile->addChild(geode.get());
        return tile.release();
    }

    // Two upright pictures crossed at right angles (east-west and
    // north-south), standing on the ground point.
    static void addBillboard(osg::Geometry& g, const SpatialReference* geo, double lon, double lat, double height,
                             float width, float tall, const osg::Vec3d& centre)
    {
        // A frame standing on the ground point, with x to the east, y to the north and z up.
        osg::Matrixd local;
        geo->getEllipsoid()->computeLocalToWorldTransformFromLatLongHeight(osg::DegreesToRadians(lat),
                                                                          osg::DegreesToRadians(lon), height, local);
        auto* v = static_cast<osg::Vec3Array*>(g.getVertexArray());
        auto* t = static_cast<osg::Vec2Array*>(g.getTexCoordArray(0));
        const double w = width / 2.0;
        for (const osg::Vec3d& across : {osg::Vec3d(w, 0, 0), osg::Vec3d(0, w, 0)}) {
            const osg::Vec3d up(0, 0, tall);
            // Counter-clockwise from the bottom left, in step with the texture coordinates below.
            // For width 2 and height 3 the corners run from -1 to 1 across and from 0 to 3 up.
            for (const osg::Vec3d& p : {-across, across, across + up, -across + up})
                v->push_back(osg::Vec3(p * local - centre));
            t->push_back(osg::Vec2(0, 0));
            t->push_back(osg::Vec2(1, 0));
            t->push_back(osg::Vec2(1, 1));
            t->push_back(osg::Vec2(0, 1));
        }
    }

    unsigned _lod;
    osg::ref_ptr<LandCoverLayer> _landCover;
    GroundCoverOptions _options;
    osg::observer_ptr<MapNode> _mapNode;
    std::vector<Biome> _biomes;
    std::map<osg::Image*, osg::ref_ptr<osg::Texture2D>> _textures;
    std::mutex _mutex;
    // The wanted list of the last update, compared with the new one to skip work while the eye
    // stays among the same tiles.
    std::vector<TileKey> _shown;
    std::map<TileKey, osg::ref_ptr<osg::Node>> _tiles;
    std::map<TileKey, unsigned> _coarsestSample; // of the built tiles
    osg::ref_ptr<GroundCoverTerrainCallback> _terrainCallback;
};

void GroundCoverTerrainCallback::onTileAdded(const TileKey& key)
{
    osg::ref_ptr<GroundCoverNode> node;
    // The lock holds the node for the length of the call, or fails if it is already being
    // destroyed.
    if (_node.lock(node))
        node->terrainArrived(key);
}

} // namespace

GroundCoverLayer::GroundCoverLayer()
{
    setName("ground cover");
}

GroundCoverLayer::~GroundCoverLayer() = default;

// The node is made on the first successful call and kept, so later calls return it whatever map
// they pass. A failure is not remembered, and the next call tries again.
osg::Node* GroundCoverLayer::getNode(MapNode* mapNode)
{
    if (_node.valid() || !mapNode)
        return _node.get();
    if (!_landCover.valid() || _landCover->open().isError()) {
        OSG_WARN << "earth: ground cover \"" << getName() << "\" has no land cover to grow on" << std::endl;
        return nullptr;
    }
    osg::ref_ptr<osg::Group> group = new osg::Group();
    for (const auto& zone : _zones)
        if (zone.valid() && zone->getGroundCover())
            group->addChild(new GroundCoverNode(_lod, _landCover.get(), zone->getGroundCover(), mapNode));
    _node = group;
    return _node.get();
}

} // namespace Splat

namespace Symbology {

BillboardSymbol::BillboardSymbol(const Config& conf)
{
    conf.getIfSet("width", _width);
    conf.getIfSet("height", _height);
}

} // namespace Symbology
} // namespace earth
