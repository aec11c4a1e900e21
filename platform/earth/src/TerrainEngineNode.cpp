#include <earth/ColorFilter.h>
#include <earth/Map.h>
#include <earth/TerrainEngineNode.h>
#include <earth/VirtualProgram.h>

#include <osg/CoordinateSystemNode>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Notify>
#include <osg/PagedLOD>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osg/observer_ptr>
#include <osgDB/FileNameUtils>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

namespace earth {

namespace {

std::mutex g_engineMutex;
std::map<unsigned, osg::observer_ptr<TerrainEngineNode>> g_engines; // removed in the destructor
unsigned g_engineUid = 0;

const unsigned kMinLevels = 5;  // a smooth sphere even without data
const unsigned kMaxLevels = 20;
const float kRangeFactor = 6.0f; // a tile splits when the eye is within this many radii
const osg::Vec4 kBaseColour(0.55f, 0.6f, 0.65f, 1.0f); // where no image has data
const int kLayerUnits = TerrainEngineNode::kImageLayerUnits;
const int kCompositeUnit = TerrainEngineNode::kCompositeUnit;

// The terrain shader: the vertex function passes the tile's texture
// coordinates on and lights the vertex by the sun of a sky node
// ("oe_terrain_lighting" on the map node); the colouring function (made by
// the engine from the layers, see compositeSource) lays each image layer
// over the plain globe colour in one pass, and the lighting function takes
// the light as the vertices had it. Lit per vertex, as the fixed pipeline
// lights: the tiles' normals are smooth, and a fragment then costs one
// multiplication instead of two normalisations (with the globe's ambient
// of 1 the light is 1 everywhere either way).
const char* kTerrainVertex = "varying vec2 oe_terrain_uv;\n"
                             "varying vec3 oe_terrain_lit;\n"
                             "varying vec3 vp_Normal;\n"
                             "uniform bool oe_terrain_lighting;\n"
                             "void oe_terrain_vertex(inout vec4 vertex)\n{\n"
                             "    oe_terrain_uv = gl_MultiTexCoord0.st;\n"
                             "    oe_terrain_lit = vec3(1.0);\n"
                             "    if (!oe_terrain_lighting)\n"
                             "        return;\n"
                             "    float d = max(dot(vp_Normal, normalize(gl_LightSource[0].position.xyz)), 0.0);\n"
                             "    oe_terrain_lit = clamp(gl_LightSource[0].ambient.rgb + gl_LightSource[0].diffuse.rgb * d, "
                             "0.0, 1.0);\n}\n";
const char* kTerrainLight = "varying vec3 oe_terrain_lit;\n"
                            "void oe_terrain_light(inout vec4 color)\n{\n"
                            "    color.rgb *= oe_terrain_lit;\n}\n";

// The names of a texture unit's sampler and opacity (visibility folded in).
std::string unitName(int unit, const char* what)
{
    return "oe_layer" + std::to_string(unit) + "_" + what;
}

// The colouring function: each image layer samples its unit, runs its colour
// filters (their functions are copied from filters, a program they were
// installed in) and lies over what is below by its alpha and the layer's
// opacity, over the plain globe colour. Composed from the top down, so that
// under an opaque texel the layers below are not read; the same colour as
// laying them on bottom first. A unit without a texture of the tile reads a
// transparent texel. The composite unit holds the bottom layers already laid
// over each other with their opacities (colour premultiplied by alpha).
std::string compositeSource(const std::vector<std::pair<int, ColorFilterChain>>& slots,
                            const VirtualProgram* filters = nullptr)
{
    std::ostringstream out;
    out << "varying vec2 oe_terrain_uv;\n";
    std::set<std::string> defined;
    for (const auto& slot : slots) {
        out << "uniform sampler2D " << unitName(slot.first, "tex") << ";\n";
        if (slot.first != kCompositeUnit)
            out << "uniform float " << unitName(slot.first, "opacity") << ";\n";
        for (const auto& filter : slot.second) {
            const std::string name = filter->getEntryPointFunctionName();
            if (filters && defined.insert(name).second)
                out << filters->getFunctionSource(name) << "\n";
        }
    }
    // top layer first: below an opaque texel nothing more is read
    out << "void oe_terrain_color(inout vec4 color)\n{\n";
    if (slots.empty()) {
        out << "}\n";
        return out.str();
    }
    out << "    vec4 texel;\n    float a;\n    vec3 sum = vec3(0.0);\n    float left = 1.0;\n";
    std::string indent = "    ";
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        if (slot != slots.rbegin()) {
            out << indent << "if (left > 0.0) {\n";
            indent += "    ";
        }
        out << indent << "texel = texture2D(" << unitName(slot->first, "tex") << ", oe_terrain_uv);\n";
        if (slot->first == kCompositeUnit) {
            out << indent << "sum += left * texel.rgb;\n" << indent << "left *= 1.0 - texel.a;\n";
            continue;
        }
        for (const auto& filter : slot->second)
            if (defined.count(filter->getEntryPointFunctionName()))
                out << indent << filter->getEntryPointFunctionName() << "(texel);\n";
        out << indent << "a = clamp(texel.a * " << unitName(slot->first, "opacity") << ", 0.0, 1.0);\n";
        out << indent << "sum += left * a * texel.rgb;\n" << indent << "left *= 1.0 - a;\n";
    }
    for (size_t i = 1; i < slots.size(); ++i) {
        indent.resize(indent.size() - 4);
        out << indent << "}\n";
    }
    out << "    color.rgb = sum + left * color.rgb;\n";
    out << "}\n";
    return out.str();
}

std::string tileFileName(const TileKey& key, unsigned uid)
{
    return std::to_string(key.getLOD()) + "_" + std::to_string(key.getTileX()) + "_" + std::to_string(key.getTileY()) +
           "." + std::to_string(uid) + ".earth_tile";
}

// A tile's texture of an image: clamped, mipmapped, its image let go once on the GPU.
osg::Texture2D* tileTexture(osg::Image* image)
{
    osg::Texture2D* texture = new osg::Texture2D(image);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setResizeNonPowerOfTwoHint(false);
    texture->setUnRefImageDataAfterApply(true);
    return texture;
}

// An image's texels as RGBA in 0..1 at the centres of a w x h grid over it,
// read bilinearly from the clamped image as a texture sampler would.
std::vector<osg::Vec4f> texelsAt(const osg::Image* image, unsigned w, unsigned h)
{
    const unsigned iw = image->s(), ih = image->t();
    std::vector<osg::Vec4f> own(static_cast<size_t>(iw) * ih);
    const bool bytes = image->getDataType() == GL_UNSIGNED_BYTE;
    const bool rgba8 = bytes && image->getPixelFormat() == GL_RGBA, rgb8 = bytes && image->getPixelFormat() == GL_RGB;
    for (unsigned t = 0; t < ih; ++t) {
        const unsigned char* p = image->data(0, t);
        for (unsigned s = 0; s < iw; ++s) {
            osg::Vec4f& c = own[static_cast<size_t>(t) * iw + s];
            if (rgba8)
                c.set(p[4 * s] / 255.0f, p[4 * s + 1] / 255.0f, p[4 * s + 2] / 255.0f, p[4 * s + 3] / 255.0f);
            else if (rgb8)
                c.set(p[3 * s] / 255.0f, p[3 * s + 1] / 255.0f, p[3 * s + 2] / 255.0f, 1.0f);
            else
                c = image->getColor(s, t); // other formats: slow, but rare for tiles
        }
    }
    if (iw == w && ih == h)
        return own;
    std::vector<osg::Vec4f> out(static_cast<size_t>(w) * h);
    for (unsigned r = 0; r < h; ++r) {
        const float y = std::min(std::max((r + 0.5f) * ih / h - 0.5f, 0.0f), float(ih - 1));
        const unsigned y0 = static_cast<unsigned>(y), y1 = std::min(y0 + 1, ih - 1);
        const float ay = y - y0;
        for (unsigned c = 0; c < w; ++c) {
            const float x = std::min(std::max((c + 0.5f) * iw / w - 0.5f, 0.0f), float(iw - 1));
            const unsigned x0 = static_cast<unsigned>(x), x1 = std::min(x0 + 1, iw - 1);
            const float ax = x - x0;
            const osg::Vec4f bottom = own[y0 * iw + x0] * (1 - ax) + own[y0 * iw + x1] * ax;
            const osg::Vec4f top = own[y1 * iw + x0] * (1 - ax) + own[y1 * iw + x1] * ax;
            out[static_cast<size_t>(r) * w + c] = bottom * (1 - ay) + top * ay;
        }
    }
    return out;
}

// Images laid over each other, bottom first, each by its alpha times its
// opacity, as the colouring function lays layers: the colour premultiplied
// by the alpha covered, at the size of the largest image.
osg::Image* layImages(const std::vector<std::pair<const osg::Image*, float>>& layers)
{
    unsigned w = 1, h = 1;
    for (const auto& l : layers) {
        w = std::max(w, static_cast<unsigned>(l.first->s()));
        h = std::max(h, static_cast<unsigned>(l.first->t()));
    }
    std::vector<osg::Vec3f> sum(static_cast<size_t>(w) * h, osg::Vec3f());
    std::vector<float> left(sum.size(), 1.0f);
    for (const auto& l : layers) {
        const osg::Image* image = l.first;
        // the usual tile (RGB or RGBA bytes at the output's size) is read as it is
        const unsigned step = image->getPixelFormat() == GL_RGBA ? 4 : image->getPixelFormat() == GL_RGB ? 3 : 0;
        if (image->s() == int(w) && image->t() == int(h) && step && image->getDataType() == GL_UNSIGNED_BYTE) {
            for (unsigned r = 0; r < h; ++r) {
                const unsigned char* p = image->data(0, r);
                for (unsigned c = 0; c < w; ++c, p += step) {
                    const size_t i = static_cast<size_t>(r) * w + c;
                    const float a = std::min((step == 4 ? p[3] / 255.0f : 1.0f) * l.second, 1.0f);
                    sum[i] = sum[i] * (1 - a) + osg::Vec3f(p[0], p[1], p[2]) * (a / 255.0f);
                    left[i] *= 1 - a;
                }
            }
            continue;
        }
        const std::vector<osg::Vec4f> texels = texelsAt(image, w, h);
        for (size_t i = 0; i < texels.size(); ++i) {
            const float a = std::min(std::max(texels[i].a() * l.second, 0.0f), 1.0f);
            sum[i] = sum[i] * (1 - a) + osg::Vec3f(texels[i].r(), texels[i].g(), texels[i].b()) * a;
            left[i] *= 1 - a;
        }
    }
    osg::Image* out = new osg::Image();
    out->allocateImage(w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    auto byte = [](float v) { return static_cast<unsigned char>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
    // RGBA bytes, rows without padding: the address follows from the index
    unsigned char* p = out->data();
    for (size_t i = 0; i < sum.size(); ++i, p += 4) {
        p[0] = byte(sum[i].x()), p[1] = byte(sum[i].y()), p[2] = byte(sum[i].z()), p[3] = byte(1 - left[i]);
    }
    return out;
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

// A longitude-latitude rectangle (the map's tiles are geodetic).
struct Area
{
    double west = 0, south = 0, east = 0, north = 0;
    bool empty = true;
    void add(const GeoExtent& e)
    {
        if (!e.isValid())
            return;
        if (empty) {
            west = e.west(), south = e.south(), east = e.east(), north = e.north();
            empty = false;
        } else {
            west = std::min(west, e.west()), south = std::min(south, e.south());
            east = std::max(east, e.east()), north = std::max(north, e.north());
        }
    }
    bool touches(const GeoExtent& e) const
    {
        return !empty && !(e.west() > east || e.east() < west || e.south() > north || e.north() < south);
    }
};

// The vertex arrays of a tile's surface at its heights, in a local frame.
struct Mesh
{
    osg::Vec3d centre;
    osg::ref_ptr<osg::Vec3Array> verts, normals;
    osg::ref_ptr<osg::Vec2Array> tex;
    osg::ref_ptr<osg::DrawElementsUInt> tris;
};

// Heights from the top-most enabled and visible elevation layer with data.
Mesh buildMesh(const Map* map, const TileKey& key, unsigned n)
{
    const GeoExtent& e = key.getExtent();
    const osg::EllipsoidModel* ellipsoid = map->getSRS()->getEllipsoid();

    ElevationLayerVector elevation;
    map->getElevationLayers(elevation);
    std::vector<GeoHeightField> fields;
    for (auto it = elevation.rbegin(); it != elevation.rend(); ++it)
        if ((*it)->getEnabled() && (*it)->getVisible()) {
            GeoHeightField hf = (*it)->createHeightField(key);
            if (hf.valid())
                fields.push_back(hf);
        }

    // a local frame at the tile centre keeps float vertices precise
    Mesh m;
    double cx, cy;
    e.getCentroid(cx, cy);
    ellipsoid->convertLatLongHeightToXYZ(osg::DegreesToRadians(cy), osg::DegreesToRadians(cx), 0.0, m.centre.x(),
                                         m.centre.y(), m.centre.z());
    m.verts = new osg::Vec3Array();
    m.normals = new osg::Vec3Array();
    m.tex = new osg::Vec2Array();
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
            m.verts->push_back(p - m.centre);
            m.tex->push_back(osg::Vec2(float(c) / (n - 1), float(r) / (n - 1)));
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
            m.normals->push_back(nrm);
        }

    m.tris = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (unsigned r = 0; r + 1 < n; ++r)
        for (unsigned c = 0; c + 1 < n; ++c) {
            const unsigned i = r * n + c;
            m.tris->push_back(i);
            m.tris->push_back(i + 1);
            m.tris->push_back(i + n + 1);
            m.tris->push_back(i);
            m.tris->push_back(i + n + 1);
            m.tris->push_back(i + n);
        }

    // skirts hang from the edges and hide cracks between levels
    const double skirt = std::max(10.0, e.height() * 111000.0 * 0.05);
    std::vector<unsigned> rim;
    for (unsigned c = 0; c < n; ++c) rim.push_back(c);                       // south, west to east
    for (unsigned r = 1; r < n; ++r) rim.push_back(r * n + n - 1);           // east, south to north
    for (unsigned c = n - 1; c-- > 0;) rim.push_back((n - 1) * n + c);       // north, east to west
    for (unsigned r = n - 1; r-- > 0;) rim.push_back(r * n);                 // west, north to south
    const unsigned base = static_cast<unsigned>(m.verts->size());
    for (unsigned i : rim) {
        m.verts->push_back((world[i] - up[i] * skirt) - m.centre);
        m.normals->push_back((*m.normals)[i]);
        m.tex->push_back((*m.tex)[i]);
    }
    for (size_t k = 0; k + 1 < rim.size(); ++k) {
        const unsigned a = rim[k], b = rim[k + 1];
        const unsigned sa = base + static_cast<unsigned>(k), sb = sa + 1;
        // outward-facing seen from outside the tile
        m.tris->push_back(a);
        m.tris->push_back(sa);
        m.tris->push_back(sb);
        m.tris->push_back(a);
        m.tris->push_back(sb);
        m.tris->push_back(b);
    }
    return m;
}

// The bottom image layers shown without colour filters, laid over each other
// on a tile's composite texture: layer uids bottom first, with the opacity
// each is shown at (zero while hidden).
using Recipe = std::vector<std::pair<unsigned, float>>;

// One tile: its surface, drawn once, and in the tile's state set one
// texture with the bottom layers composited (see Recipe) and the texture of
// each layer above them with data here, on the layer's unit. The tile keeps
// each layer's image to composite again when the layers change. Once in the
// scene it is touched on the frame thread only.
class TileNode : public osg::MatrixTransform
{
public:
    struct LayerTexture
    {
        int unit;
        osg::ref_ptr<osg::Texture2D> texture; // made once the layer is drawn on its own unit
        osg::ref_ptr<osg::Image> image;
    };
    TileKey key;
    osg::ref_ptr<osg::Geometry> surface;
    std::map<unsigned, LayerTexture> textures; // by image layer uid
    osg::ref_ptr<osg::Texture2D> composite;    // on the composite unit; null when nothing there shows
    Recipe recipe;                             // what the composite holds
    std::set<unsigned> served;                 // image layers looked at (a texture, or no data here)
    std::set<unsigned> pending;                // image layers being read
    unsigned heightRevision = 0;
    bool heightsPending = false;
    osg::observer_ptr<osg::PagedLOD> plod;
    bool registered = false; // in the engine's list of tiles in the scene (frame thread)
    float splitRange = 0.0f;

    void setArrays(osg::Vec3Array* verts, osg::Vec3Array* normals)
    {
        surface->setVertexArray(verts);
        surface->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
        surface->dirtyBound();
    }

    void removeTexture(unsigned uid)
    {
        auto it = textures.find(uid);
        if (it == textures.end())
            return;
        unbind(it->second);
        textures.erase(it);
    }

    // Takes a layer's texture off its unit, unless the unit went to another
    // layer's texture meanwhile.
    void unbind(const LayerTexture& t)
    {
        osg::StateSet* ss = getStateSet();
        if (ss && t.texture.valid() && ss->getTextureAttribute(t.unit, osg::StateAttribute::TEXTURE) == t.texture.get())
            ss->removeTextureAttribute(t.unit, osg::StateAttribute::TEXTURE);
    }

    // Binds the textures of the layers drawn on their own units and
    // composites the others again when what the tile would hold differs.
    void follow(const Recipe& layers)
    {
        osg::StateSet* ss = getOrCreateStateSet();
        std::set<unsigned> composited;
        Recipe wanted;
        for (const auto& l : layers) {
            composited.insert(l.first);
            if (textures.count(l.first))
                wanted.push_back(l);
        }
        for (auto& t : textures) {
            const bool bound =
                t.second.texture.valid() && ss->getTextureAttribute(t.second.unit, osg::StateAttribute::TEXTURE) == t.second.texture.get();
            if (composited.count(t.first) && bound) {
                unbind(t.second);
            } else if (!composited.count(t.first) && !bound) {
                if (!t.second.texture.valid())
                    t.second.texture = tileTexture(t.second.image.get());
                ss->setTextureAttribute(t.second.unit, t.second.texture.get());
            }
        }
        if (wanted == recipe)
            return;
        recipe = wanted;
        if (composite.valid() && ss->getTextureAttribute(kCompositeUnit, osg::StateAttribute::TEXTURE) == composite.get())
            ss->removeTextureAttribute(kCompositeUnit, osg::StateAttribute::TEXTURE);
        composite = nullptr;
        std::vector<std::pair<const osg::Image*, float>> shown;
        for (const auto& l : wanted)
            if (l.second > 0.0f)
                shown.emplace_back(textures[l.first].image.get(), l.second);
        if (shown.empty())
            return; // the engine's transparent texel
        composite = tileTexture(layImages(shown));
        ss->setTextureAttribute(kCompositeUnit, composite.get());
    }
};

// Children of a tile's paged LOD: the tile alone when it does not split,
// else the tile far off and its four children close by.
void setSplit(osg::PagedLOD* plod, float range, bool split)
{
    plod->setRange(0, split ? range : 0.0f, FLT_MAX);
    plod->setRange(1, 0.0f, split ? range : 0.0f);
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
            return ReadResult::FILE_NOT_FOUND; // the terrain was closed meanwhile
        TileKey key(lod, x, y, engine->getMap()->getProfile());
        osg::Node* node = engine->createChildren(key);
        return node ? ReadResult(node) : ReadResult::FILE_NOT_FOUND;
    }
};

osgDB::RegisterReaderWriterProxy<ReaderWriterEarthTile> g_earthTileProxy;

} // namespace

// ------------------------------------------------------------------ Impl
struct TerrainEngineNode::Impl
{
    // What the loader reads for a tile: a layer's image, or (layer null) heights.
    struct Job
    {
        osg::observer_ptr<TileNode> tile;
        TileKey key;
        osg::ref_ptr<ImageLayer> layer;
        unsigned heightRevision = 0;
    };
    struct Result
    {
        Job job;
        osg::ref_ptr<osg::Image> image;
        Mesh mesh;
        bool skipped = false; // nothing read: the tile or the layer had gone
    };

    // Registers a tile with its engine when the tile first meets the update
    // traversal, that is once it is in the scene (the pager thread may still
    // be working on it before that), then leaves.
    struct Arrival : osg::NodeCallback
    {
        explicit Arrival(const TerrainEngineNode* engine) : engine(const_cast<TerrainEngineNode*>(engine)) {}
        void operator()(osg::Node* node, osg::NodeVisitor* nv) override
        {
            osg::ref_ptr<osg::Callback> keep = this;
            osg::ref_ptr<TerrainEngineNode> e;
            if (engine.lock(e)) {
                std::lock_guard<std::mutex> lock(e->_impl->tilesMutex);
                e->_impl->fresh.push_back(static_cast<TileNode*>(node));
            }
            node->removeUpdateCallback(this);
            traverse(node, nv);
        }
        osg::observer_ptr<TerrainEngineNode> engine;
    };

    Impl(const Map* map, unsigned samples) : map(map), samples(std::max(2u, samples)) {}
    ~Impl() { stopLoader(); }

    const Map* map;
    const unsigned samples;
    std::atomic<unsigned> maxLevel{kMinLevels};
    std::atomic<unsigned> created{0};

    // tiles in the scene (frame thread; the lock is for getNumTiles)
    mutable std::mutex tilesMutex;
    std::vector<osg::observer_ptr<TileNode>> live, fresh;
    // Tiles the pager built, by the group it hands over: they are in the
    // scene once the group has a parent. The update traversal alone does not
    // meet every tile drawn (it takes a paged LOD's finest loaded children),
    // so a tile it never meets would miss the map's changes.
    struct Born
    {
        osg::observer_ptr<osg::Group> group;
        std::vector<osg::observer_ptr<TileNode>> tiles;
    };
    std::vector<Born> born;

    // every tile's surface by (lod, x, y), for height look-ups from any thread
    struct Surface
    {
        osg::observer_ptr<TileNode> tile;
        osg::ref_ptr<osg::Vec3Array> verts;
        osg::Vec3d centre;
        GeoExtent extent;
    };
    mutable std::mutex surfaceMutex;
    mutable std::map<std::tuple<unsigned, unsigned, unsigned>, Surface> surfaces;

    void registerSurface(TileNode* tile, osg::Vec3Array* verts)
    {
        const TileKey& k = tile->key;
        std::lock_guard<std::mutex> lock(surfaceMutex);
        surfaces[std::make_tuple(k.getLOD(), k.getTileX(), k.getTileY())] =
            Surface{tile, verts, tile->getMatrix().getTrans(), k.getExtent()};
    }

    // callbacks and the tiles to tell them about (frame thread)
    std::mutex callbackMutex;
    std::vector<osg::ref_ptr<TerrainCallback>> callbacks;
    std::vector<TileKey> arrived;
    unsigned prunes = 0;

    // per image layer: its texture unit (any thread: the pager builds tiles)
    std::mutex unitMutex;
    std::map<unsigned, int> units; // by image layer uid
    bool toldOfUnits = false;
    Recipe composited; // the layers on the composite unit (set on the frame thread, read by any under unitMutex)

    Recipe compositedNow()
    {
        std::lock_guard<std::mutex> lock(unitMutex);
        return composited;
    }

    osg::ref_ptr<osg::Texture2D> none; // the transparent texel

    // what the colouring function was made from (frame thread)
    std::vector<std::pair<int, ColorFilterChain>> composed;
    std::set<std::string> filterUniforms; // the filters' uniforms put on the engine

    // what the tiles show (frame thread)
    std::vector<osg::ref_ptr<ImageLayer>> images;         // enabled and open, bottom first
    std::vector<osg::ref_ptr<ElevationLayer>> elevations; // enabled, open and visible, bottom first
    std::atomic<unsigned> heightRevision{0};
    std::vector<std::pair<unsigned, Area>> heightChanges; // what each revision touched

    // the loader thread
    std::mutex jobMutex;
    std::condition_variable jobReady;
    std::multimap<unsigned, Job, std::greater<unsigned>> jobs; // finest tiles first: those are on screen
    std::vector<Result> results;
    std::set<unsigned> imageUids; // the image layers shown, so the loader skips the others
    std::atomic<unsigned> pending{0};
    std::thread loader;
    bool stopping = false;

    // The layer's texture unit, given on first use; -1 when every unit is taken.
    int unitOf(const ImageLayer* layer)
    {
        std::lock_guard<std::mutex> lock(unitMutex);
        auto it = units.find(layer->getUID());
        if (it != units.end())
            return it->second;
        std::set<int> taken;
        for (const auto& u : units)
            taken.insert(u.second);
        for (int unit = 0; unit < kLayerUnits; ++unit)
            if (!taken.count(unit)) {
                units[layer->getUID()] = unit;
                return unit;
            }
        if (!toldOfUnits) {
            toldOfUnits = true;
            OSG_WARN << "earth: more than " << kLayerUnits << " image layers; layer \"" << layer->getName()
                     << "\" and those above it are not drawn" << std::endl;
        }
        return -1;
    }

    // The unit a layer has now; -1 when none.
    int currentUnit(unsigned uid)
    {
        std::lock_guard<std::mutex> lock(unitMutex);
        auto it = units.find(uid);
        return it == units.end() ? -1 : it->second;
    }

    // Frees the units of layers no longer shown.
    void keepUnits(const std::set<unsigned>& shown)
    {
        std::lock_guard<std::mutex> lock(unitMutex);
        for (auto it = units.begin(); it != units.end();)
            it = shown.count(it->first) ? std::next(it) : units.erase(it);
    }

    void addTexture(TileNode* tile, ImageLayer* layer, osg::Image* image)
    {
        tile->served.insert(layer->getUID());
        const int unit = unitOf(layer);
        if (unit < 0)
            return;
        tile->removeTexture(layer->getUID());
        tile->textures[layer->getUID()] = TileNode::LayerTexture{unit, nullptr, image};
    }

    void enqueue(Job job)
    {
        {
            std::lock_guard<std::mutex> lock(jobMutex);
            if (!loader.joinable())
                loader = std::thread([this] { runLoader(); });
            jobs.emplace(job.key.getLOD(), std::move(job));
        }
        ++pending;
        jobReady.notify_one();
    }

    void runLoader()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(jobMutex);
                jobReady.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping)
                    return;
                job = jobs.begin()->second;
                jobs.erase(jobs.begin());
                // work nobody would see is skipped
                if (!job.tile.valid() || (job.layer.valid() && !imageUids.count(job.layer->getUID()))) {
                    results.push_back(Result{job, nullptr, Mesh(), true});
                    continue;
                }
            }
            Result r{job, nullptr, Mesh(), false};
            if (job.layer.valid()) {
                GeoImage image = job.layer->createImage(job.key);
                r.image = image.valid() ? image.getImage() : nullptr;
            } else {
                r.mesh = buildMesh(map, job.key, samples);
            }
            std::lock_guard<std::mutex> lock(jobMutex);
            results.push_back(std::move(r));
        }
    }

    void stopLoader()
    {
        {
            std::lock_guard<std::mutex> lock(jobMutex);
            stopping = true;
        }
        jobReady.notify_all();
        if (loader.joinable())
            loader.join();
    }

    // Queues what a tile misses: images of layers it has not looked at,
    // heights older than a change that touched it.
    void check(TileNode* tile)
    {
        for (const auto& layer : images) {
            const unsigned uid = layer->getUID();
            if (tile->served.count(uid) || tile->pending.count(uid))
                continue;
            if (!layer->mayHaveData(tile->key)) {
                tile->served.insert(uid);
                continue;
            }
            tile->pending.insert(uid);
            enqueue(Job{tile, tile->key, layer, 0});
        }
        if (tile->heightRevision < heightRevision && !tile->heightsPending) {
            bool touched = false;
            for (const auto& change : heightChanges)
                if (change.first > tile->heightRevision && change.second.touches(tile->key.getExtent()))
                    touched = true;
            if (touched) {
                tile->heightsPending = true;
                enqueue(Job{tile, tile->key, nullptr, heightRevision});
            } else {
                tile->heightRevision = heightRevision;
            }
        }
    }

    void merge(Result& r)
    {
        osg::ref_ptr<TileNode> tile;
        if (r.skipped || !r.job.tile.lock(tile))
            return;
        if (r.job.layer.valid()) {
            const unsigned uid = r.job.layer->getUID();
            if (!tile->pending.erase(uid) || tile->textures.count(uid) ||
                std::find(images.begin(), images.end(), r.job.layer) == images.end())
                return; // the layer went away (and may have come back) meanwhile
            if (r.image.valid()) {
                addTexture(tile.get(), r.job.layer.get(), r.image.get());
                tile->follow(composited);
            } else {
                tile->served.insert(uid);
            }
            return;
        }
        tile->heightsPending = false;
        if (r.job.heightRevision <= tile->heightRevision)
            return;
        tile->setArrays(r.mesh.verts.get(), r.mesh.normals.get());
        registerSurface(tile.get(), r.mesh.verts.get());
        arrived.push_back(tile->key);
        tile->heightRevision = r.job.heightRevision;
        osg::ref_ptr<osg::PagedLOD> plod;
        if (tile->plod.lock(plod)) {
            const osg::BoundingSphere bs = tile->getBound();
            plod->setCenter(bs.center());
            plod->setRadius(bs.radius());
        }
    }
};

// ------------------------------------------------------ TerrainEngineNode
TerrainEngineNode::TerrainEngineNode(const Map* map, unsigned samples) : _map(map), _impl(new Impl(map, samples))
{
    {
        std::lock_guard<std::mutex> lock(g_engineMutex);
        _uid = ++g_engineUid;
        g_engines[_uid] = this;
    }
    osg::StateSet* ss = getOrCreateStateSet();
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::ON);
    ss->setRenderBinDetails(0, "RenderBin");
    VirtualProgram* vp = VirtualProgram::getOrCreate(ss);
    vp->setFunction("oe_terrain_vertex", kTerrainVertex, ShaderComp::LOCATION_VERTEX_MODEL, 0.0f);
    vp->setFunction("oe_terrain_color", compositeSource({}), ShaderComp::LOCATION_FRAGMENT_COLORING, 0.0f);
    vp->setFunction("oe_terrain_light", kTerrainLight, ShaderComp::LOCATION_FRAGMENT_LIGHTING, 0.0f);
    // a unit in use reads a transparent texel where a tile has no texture of its own
    osg::ref_ptr<osg::Image> clear = new osg::Image();
    clear->allocateImage(1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    std::fill(clear->data(), clear->data() + 4, 0);
    _impl->none = new osg::Texture2D(clear.get());
    _impl->none->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
    _impl->none->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
    for (int unit = 0; unit < kLayerUnits; ++unit) {
        ss->addUniform(new osg::Uniform(unitName(unit, "tex").c_str(), unit));
        ss->addUniform(new osg::Uniform(unitName(unit, "opacity").c_str(), 0.0f));
    }
    ss->addUniform(new osg::Uniform(unitName(kCompositeUnit, "tex").c_str(), kCompositeUnit));

    update(); // the layers as they are now
    std::vector<TileKey> roots;
    map->getProfile()->getRootKeys(roots);
    for (const TileKey& key : roots)
        addChild(createTile(key));
}

TerrainEngineNode::~TerrainEngineNode()
{
    _impl->stopLoader();
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_engines.erase(_uid);
}

unsigned TerrainEngineNode::getMaxLevel() const
{
    return _impl->maxLevel;
}

unsigned TerrainEngineNode::getSamples() const
{
    return _impl->samples;
}

TerrainEngineNode* TerrainEngineNode::find(unsigned uid)
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    auto it = g_engines.find(uid);
    return it == g_engines.end() ? nullptr : it->second.get();
}

int TerrainEngineNode::getTextureUnit(const ImageLayer* layer) const
{
    if (!layer)
        return -1;
    std::lock_guard<std::mutex> lock(_impl->unitMutex);
    for (const auto& l : _impl->composited)
        if (l.first == layer->getUID())
            return kCompositeUnit;
    auto it = _impl->units.find(layer->getUID());
    return it == _impl->units.end() ? -1 : it->second;
}

unsigned TerrainEngineNode::getNumPendingTiles() const
{
    return _impl->pending;
}

unsigned TerrainEngineNode::getNumTilesCreated() const
{
    return _impl->created;
}

unsigned TerrainEngineNode::getNumTiles() const
{
    std::lock_guard<std::mutex> lock(_impl->tilesMutex);
    unsigned n = 0;
    for (const auto* list : {&_impl->live, &_impl->fresh})
        for (const auto& t : *list)
            n += t.valid();
    return n;
}

osg::Node* TerrainEngineNode::createTile(const TileKey& key) const
{
    Impl& d = *_impl;
    osg::ref_ptr<TileNode> tile = new TileNode();
    tile->heightRevision = d.heightRevision; // taken first: a change while building leaves it stale
    Mesh mesh = buildMesh(_map.get(), key, d.samples);
    tile->key = key;
    tile->setName(key.str());
    tile->setMatrix(osg::Matrixd::translate(mesh.centre));
    tile->surface = new osg::Geometry();
    osg::Geometry* g = tile->surface.get();
    g->setUseDisplayList(false);
    g->setUseVertexBufferObjects(true);
    g->setVertexArray(mesh.verts.get());
    g->setNormalArray(mesh.normals.get(), osg::Array::BIND_PER_VERTEX);
    g->setTexCoordArray(0, mesh.tex.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array();
    colour->push_back(kBaseColour);
    g->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(mesh.tris.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(g);
    tile->addChild(geode.get());

    // the image layers of the map as it is now; update() catches up with
    // changes made while the tile was being built
    ImageLayerVector layers;
    _map->getImageLayers(layers);
    for (const auto& layer : layers) {
        if (!layer->getEnabled() || !layer->isOpen() || layer->getStatus().isError())
            continue;
        GeoImage image = layer->createImage(key);
        if (image.valid())
            d.addTexture(tile.get(), layer.get(), image.getImage());
        else
            tile->served.insert(layer->getUID());
    }
    tile->follow(d.compositedNow());
    tile->addUpdateCallback(new Impl::Arrival(this));
    d.registerSurface(tile.get(), mesh.verts.get());
    ++d.created;

    if (key.getLOD() >= kMaxLevels)
        return tile.release();
    const osg::BoundingSphere bs = tile->getBound();
    osg::ref_ptr<osg::PagedLOD> plod = new osg::PagedLOD();
    plod->setName(key.str());
    plod->setCenterMode(osg::LOD::USER_DEFINED_CENTER);
    plod->setCenter(bs.center());
    plod->setRadius(bs.radius());
    plod->addChild(tile.get());
    plod->setFileName(1, tileFileName(key, _uid));
    plod->setPriorityOffset(1, static_cast<float>(key.getLOD()));
    tile->splitRange = bs.radius() * kRangeFactor;
    tile->plod = plod.get();
    setSplit(plod.get(), tile->splitRange, key.getLOD() < d.maxLevel);
    return plod.release();
}

osg::Node* TerrainEngineNode::createChildren(const TileKey& key) const
{
    osg::ref_ptr<osg::Group> group = new osg::Group();
    for (unsigned q = 0; q < 4; ++q)
        if (osg::Node* child = createTile(key.createChildKey(q)))
            group->addChild(child);
    if (group->getNumChildren() != 4)
        return nullptr;
    Impl::Born b{group.get(), {}};
    for (unsigned q = 0; q < 4; ++q) {
        osg::Node* child = group->getChild(q);
        osg::PagedLOD* plod = dynamic_cast<osg::PagedLOD*>(child);
        if (TileNode* tile = dynamic_cast<TileNode*>(plod && plod->getNumChildren() ? plod->getChild(0) : child))
            b.tiles.push_back(tile);
    }
    {
        std::lock_guard<std::mutex> lock(_impl->tilesMutex);
        _impl->born.push_back(std::move(b));
    }
    return group.release();
}

void TerrainEngineNode::update()
{
    Impl& d = *_impl;

    // the layers as the map has them now
    std::vector<osg::ref_ptr<ImageLayer>> images;
    std::vector<osg::ref_ptr<ElevationLayer>> elevations;
    unsigned maxLevel = kMinLevels;
    LayerVector layers;
    _map->getLayers(layers);
    for (const auto& l : layers) {
        TerrainLayer* t = dynamic_cast<TerrainLayer*>(l.get());
        if (!t || !t->getEnabled() || !t->isOpen() || t->getStatus().isError())
            continue;
        if (ImageLayer* image = dynamic_cast<ImageLayer*>(t)) {
            images.push_back(image);
            maxLevel = std::max(maxLevel, dataLevel(t, _map->getProfile(), 256));
        } else if (ElevationLayer* e = dynamic_cast<ElevationLayer*>(t)) {
            maxLevel = std::max(maxLevel, dataLevel(t, _map->getProfile(), d.samples - 1));
            if (e->getVisible())
                elevations.push_back(e);
        }
    }
    maxLevel = std::min(maxLevel, kMaxLevels);

    bool scanAll = images != d.images || maxLevel != d.maxLevel;
    if (elevations != d.elevations) {
        // what the change touches: layers that came or went, or on a
        // re-ordering every layer
        Area area;
        for (const auto& e : elevations)
            if (std::find(d.elevations.begin(), d.elevations.end(), e) == d.elevations.end())
                area.add(e->getDataExtentLatLong());
        for (const auto& e : d.elevations)
            if (std::find(elevations.begin(), elevations.end(), e) == elevations.end())
                area.add(e->getDataExtentLatLong());
        if (area.empty)
            for (const auto& e : elevations)
                area.add(e->getDataExtentLatLong());
        const unsigned revision = ++d.heightRevision;
        d.heightChanges.emplace_back(revision, area);
        if (d.heightChanges.size() > 32) { // a long history: take it as one change of everything
            Area everything;
            everything.add(_map->getProfile()->getExtent());
            d.heightChanges.assign(1, std::make_pair(revision, everything));
        }
        scanAll = true;
    }
    d.images = images;
    d.elevations = elevations;
    d.maxLevel = maxLevel;
    std::set<unsigned> current;
    for (const auto& l : images)
        current.insert(l->getUID());
    {
        std::lock_guard<std::mutex> lock(d.jobMutex);
        d.imageUids = current;
    }

    // draw order, opacity, visibility and colour filters: the colouring
    // function and uniforms, no tile touched
    d.keepUnits(current);
    std::vector<std::pair<int, ColorFilterChain>> slots; // bottom first
    Recipe composited; // the bottom layers without filters: one texture a tile
    bool inRun = true;
    osg::StateSet* ss = getOrCreateStateSet();
    for (size_t i = 0; i < images.size(); ++i) {
        const int unit = d.unitOf(images[i].get());
        if (unit < 0)
            continue;
        const float shown = images[i]->getVisible() ? images[i]->getOpacity() : 0.0f;
        const ColorFilterChain filters = images[i]->getColorFilters();
        if (filters.empty() && inRun) {
            if (composited.empty())
                slots.emplace_back(kCompositeUnit, filters);
            composited.emplace_back(images[i]->getUID(), shown);
        } else {
            inRun = false; // a layer with filters and those above it: each on its own unit
            slots.emplace_back(unit, filters);
        }
        float was = -1.0f;
        osg::Uniform* u = ss->getUniform(unitName(unit, "opacity"));
        if (u && (!u->get(was) || was != shown))
            u->set(shown);
        osg::StateSet* own = images[i]->getOrCreateStateSet();
        osg::Uniform* opacity = own->getOrCreateUniform("oe_layer_opacity", osg::Uniform::FLOAT);
        osg::Uniform* visible = own->getOrCreateUniform("oe_layer_visible", osg::Uniform::BOOL);
        float o = -1.0f;
        bool v = false;
        if (!opacity->get(o) || o != images[i]->getOpacity())
            opacity->set(images[i]->getOpacity());
        if (!visible->get(v) || v != images[i]->getVisible())
            visible->set(images[i]->getVisible());
    }
    if (composited != d.compositedNow()) {
        // opacity, visibility, order or filters changed what the tiles composite
        std::lock_guard<std::mutex> lock(d.unitMutex);
        d.composited = composited;
        scanAll = true;
    }
    if (slots != d.composed) {
        // the filters' functions go into the colouring function, their uniforms onto the engine
        osg::ref_ptr<osg::StateSet> scratch = new osg::StateSet();
        for (const auto& slot : slots)
            for (const auto& filter : slot.second)
                filter->install(scratch.get());
        std::set<std::string> names;
        for (const auto& u : scratch->getUniformList()) {
            names.insert(u.first);
            ss->addUniform(u.second.first.get());
        }
        for (const std::string& name : d.filterUniforms)
            if (!names.count(name))
                ss->removeUniform(name);
        d.filterUniforms = names;
        // the transparent texel on the units in use only: every bound unit costs each draw
        std::set<int> used;
        for (const auto& slot : slots)
            used.insert(slot.first);
        for (int unit = 0; unit <= kCompositeUnit; ++unit) {
            const bool bound = ss->getTextureAttribute(unit, osg::StateAttribute::TEXTURE) != nullptr;
            if (used.count(unit) && !bound)
                ss->setTextureAttribute(unit, d.none.get());
            else if (!used.count(unit) && ss->getTextureAttribute(unit, osg::StateAttribute::TEXTURE) == d.none.get())
                ss->removeTextureAttribute(unit, osg::StateAttribute::TEXTURE);
        }
        const std::string source = compositeSource(slots, VirtualProgram::get(scratch.get()));
        VirtualProgram::get(ss)->setFunction("oe_terrain_color", source, ShaderComp::LOCATION_FRAGMENT_COLORING, 0.0f);
        d.composed = slots;
    }

    // what the loader has read
    std::vector<Impl::Result> results;
    {
        std::lock_guard<std::mutex> lock(d.jobMutex);
        results.swap(d.results);
    }
    for (Impl::Result& r : results) {
        d.merge(r);
        --d.pending;
    }

    // the tiles: all of them after a change, else those new in the scene
    std::vector<osg::observer_ptr<TileNode>> tiles;
    {
        std::lock_guard<std::mutex> lock(d.tilesMutex);
        if (scanAll) {
            d.live.erase(std::remove_if(d.live.begin(), d.live.end(),
                                        [](const osg::observer_ptr<TileNode>& t) { return !t.valid(); }),
                         d.live.end());
            tiles = d.live;
        }
        for (auto it = d.born.begin(); it != d.born.end();) {
            osg::ref_ptr<osg::Group> group;
            if (!it->group.lock(group)) {
                it = d.born.erase(it); // dropped before it was merged
            } else if (group->getNumParents() > 0) {
                d.fresh.insert(d.fresh.end(), it->tiles.begin(), it->tiles.end());
                it = d.born.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& t : d.fresh) {
            osg::ref_ptr<TileNode> tile;
            if (!t.lock(tile) || tile->registered)
                continue; // met both by the update traversal and as the pager's
            tile->registered = true;
            tiles.push_back(t);
            d.live.push_back(t);
            d.arrived.push_back(tile->key);
        }
        d.fresh.clear();
    }
    for (const auto& observed : tiles) {
        osg::ref_ptr<TileNode> tile;
        if (!observed.lock(tile))
            continue;
        // textures of layers gone (also of one removed while the tile was built)
        std::vector<unsigned> gone;
        for (const auto& t : tile->textures)
            if (!current.count(t.first))
                gone.push_back(t.first);
        for (unsigned uid : gone)
            tile->removeTexture(uid);
        // a tile built while its layer's unit changed hands: on the layer's unit now
        for (auto& t : tile->textures) {
            const int unit = d.currentUnit(t.first);
            if (unit == t.second.unit || unit < 0)
                continue;
            tile->unbind(t.second);
            t.second.unit = unit;
        }
        tile->follow(composited);
        for (std::set<unsigned>* uids : {&tile->served, &tile->pending})
            for (auto it = uids->begin(); it != uids->end();)
                it = current.count(*it) ? std::next(it) : uids->erase(it);
        osg::ref_ptr<osg::PagedLOD> plod;
        if (tile->plod.lock(plod))
            setSplit(plod.get(), tile->splitRange, tile->key.getLOD() < maxLevel);
        d.check(tile.get());
    }

    // what stands on the ground follows the new tiles
    if (!d.arrived.empty()) {
        if (++d.prunes % 64 == 0) { // forget tiles the pager dropped
            std::lock_guard<std::mutex> lock(d.surfaceMutex);
            for (auto it = d.surfaces.begin(); it != d.surfaces.end();)
                it = it->second.tile.valid() ? std::next(it) : d.surfaces.erase(it);
        }
        std::vector<TileKey> keys;
        keys.swap(d.arrived);
        std::vector<osg::ref_ptr<TerrainCallback>> callbacks;
        {
            std::lock_guard<std::mutex> lock(d.callbackMutex);
            d.callbacks.erase(std::remove_if(d.callbacks.begin(), d.callbacks.end(),
                                             [](const osg::ref_ptr<TerrainCallback>& c) { return !c->isAlive(); }),
                              d.callbacks.end());
            callbacks = d.callbacks;
        }
        for (const auto& cb : callbacks)
            for (const TileKey& key : keys)
                cb->onTileAdded(key);
    }
}

void TerrainEngineNode::addTerrainCallback(TerrainCallback* cb)
{
    if (!cb)
        return;
    std::lock_guard<std::mutex> lock(_impl->callbackMutex);
    _impl->callbacks.push_back(cb);
}

void TerrainEngineNode::removeTerrainCallback(TerrainCallback* cb)
{
    std::lock_guard<std::mutex> lock(_impl->callbackMutex);
    auto& list = _impl->callbacks;
    list.erase(std::remove(list.begin(), list.end(), cb), list.end());
}

bool TerrainEngineNode::getHeight(double lon, double lat, double& out_height, unsigned* out_lod) const
{
    Impl& d = *_impl;
    if (!(lat >= -90.0 && lat <= 90.0 && std::isfinite(lon)))
        return false;
    lon = std::fmod(lon + 180.0, 360.0);
    lon = (lon < 0 ? lon + 360.0 : lon) - 180.0;
    // the finest tile holding the point (the map's tiles are global-geodetic)
    Impl::Surface surface;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(d.surfaceMutex);
        for (unsigned lod = kMaxLevels + 1; lod-- > 0 && !found;) {
            const double size = 180.0 / (1u << lod);
            const unsigned x = std::min((2u << lod) - 1, static_cast<unsigned>((lon + 180.0) / size));
            const unsigned y = std::min((1u << lod) - 1, static_cast<unsigned>((90.0 - lat) / size));
            auto it = d.surfaces.find(std::make_tuple(lod, x, y));
            if (it == d.surfaces.end())
                continue;
            if (!it->second.tile.valid()) { // paged out
                d.surfaces.erase(it);
                continue;
            }
            surface = it->second;
            found = true;
            if (out_lod)
                *out_lod = lod;
        }
    }
    if (!found)
        return false;

    // the triangle of the tile's grid under the point, as the tile draws it
    const unsigned n = d.samples;
    const GeoExtent& e = surface.extent;
    const double u = std::min(std::max((lon - e.west()) / e.width() * (n - 1), 0.0), double(n - 1));
    const double v = std::min(std::max((lat - e.south()) / e.height() * (n - 1), 0.0), double(n - 1));
    const unsigned c = std::min(static_cast<unsigned>(u), n - 2), r = std::min(static_cast<unsigned>(v), n - 2);
    const unsigned i = r * n + c;
    const osg::Vec3Array& verts = *surface.verts;
    const unsigned corner[3] = {i, (u - c) >= (v - r) ? i + 1 : i + n + 1, (u - c) >= (v - r) ? i + n + 1 : i + n};
    osg::Vec3d tri[3];
    for (int k = 0; k < 3; ++k)
        tri[k] = surface.centre + osg::Vec3d(verts[corner[k]]);
    const osg::EllipsoidModel* ellipsoid = _map->getSRS()->getEllipsoid();
    osg::Vec3d base;
    ellipsoid->convertLatLongHeightToXYZ(osg::DegreesToRadians(lat), osg::DegreesToRadians(lon), 0.0, base.x(),
                                         base.y(), base.z());
    const osg::Vec3d up = ellipsoid->computeLocalUpVector(base.x(), base.y(), base.z());
    const osg::Vec3d normal = (tri[1] - tri[0]) ^ (tri[2] - tri[0]);
    const double denom = normal * up;
    if (std::fabs(denom) < 1e-12)
        return false;
    out_height = (normal * (tri[0] - base)) / denom;
    return true;
}


} // namespace earth
