/*
 * Draws the sea as a blended grid that follows the eye. SimpleOceanLayer::getNode builds one
 * OceanPatch on first use and copies the sea level, colour and altitude limit into it, so these
 * are fixed from then on. Each cull at or below the altitude limit turns the eye into latitude,
 * longitude and height, sizes the patch by the horizon and has the grid rebuilt under a lock once
 * the old one no longer fits. With a mask layer, a rebuild also samples that layer into an alpha
 * image that hides the water over land.
 */
#include <earth/MapNode.h>
#include <earth/SimpleOceanLayer.h>

#include "AnnotationSupport.h"

#include <osg/BlendFunc>
#include <osg/CoordinateSystemNode>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/TexEnv>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgUtil/CullVisitor>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace earth {
namespace Util {

namespace {

const int kMaskSize = 256; // mask texels across a patch

// Where the water is over a rectangle (degrees): alpha 255 where the mask
// layer's pixel is not black, 0 elsewhere and where it has no data. The
// layer is read at the level whose tiles have about the texels' size.
osg::Image* makeMask(ImageLayer* layer, double west, double south, double east, double north)
{
    static osg::ref_ptr<const Profile> geodetic = Profile::create("global-geodetic");
    const double texel = (east - west) / kMaskSize;
    unsigned lod = 0;
    // A tile is 180 / 2^lod degrees high and is taken as 256 pixels. For a patch 0.36 degrees wide
    // a texel is about 0.0014 degrees; level 8 has pixels of 0.0027 and level 9 of 0.00137, so the
    // loop stops at 9. Level 20 is the limit however small the patch.
    while (lod < 20 && 180.0 / (1u << lod) / 256.0 > texel)
        ++lod;
    // Neighbouring texels mostly fall in the same tile, so each tile is requested once per mask.
    // Invalid images are kept as well, which stops an empty tile from being asked for again at
    // every texel.
    std::map<TileKey, GeoImage> tiles;
    osg::ref_ptr<osg::Image> mask = new osg::Image();
    mask->allocateImage(kMaskSize, kMaskSize, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int j = 0; j < kMaskSize; ++j)
        for (int i = 0; i < kMaskSize; ++i) {
            double lon = west + (i + 0.5) * texel;
            const double lat = std::max(-89.999, std::min(89.999, south + (j + 0.5) * (north - south) / kMaskSize));
            // A patch near the date line reaches past 180 degrees; 190 becomes 730 mod 360 - 180 =
            // -170.
            lon = std::fmod(lon + 540.0, 360.0) - 180.0;
            const TileKey key = geodetic->createTileKey(lon, lat, lod);
            auto it = tiles.find(key);
            if (it == tiles.end())
                it = tiles.emplace(key, layer->createImage(key)).first;
            bool water = false;
            if (it->second.valid()) {
                const osg::Image* im = it->second.getImage();
                const GeoExtent& e = it->second.getExtent();
                // A position on the tile's east edge would give the index im->s(), one past the
                // last pixel, so both indices are clamped into the image.
                const int s = std::min(im->s() - 1, std::max(0, int((lon - e.west()) / e.width() * im->s())));
                const int t = std::min(im->t() - 1, std::max(0, int((lat - e.south()) / e.height() * im->t())));
                const osg::Vec4 c = im->getColor(s, t);
                water = c.r() > 0.0f || c.g() > 0.0f || c.b() > 0.0f;
            }
            unsigned char* px = mask->data(i, j);
            // The colour stays white because the mask is multiplied into the water: white leaves
            // the colour alone and the alpha decides whether it shows.
            px[0] = px[1] = px[2] = 255;
            px[3] = water ? 255 : 0;
        }
    // The image is handed over without a reference held here, so the caller must store it in a
    // ref_ptr or an object that keeps one.
    return mask.release();
}

// The water around the eye: a grid at sea level, made again when the eye
// has moved a quarter of its size.
class OceanPatch : public osg::MatrixTransform
{
public:
    // texture: repeated once a global-geodetic tile of textureLOD; mask: an
    // image layer whose non-black pixels mark the water (both may be null)
    OceanPatch(const SpatialReference* geo, float seaLevel, float maxAltitude, const osg::Vec4f& colour,
               osg::Texture2D* texture, unsigned textureLOD, ImageLayer* mask)
        : _geo(geo), _seaLevel(seaLevel), _maxAltitude(maxAltitude), _colour(colour), _texture(texture),
          _repeat(180.0 / double(1u << std::min(textureLOD, 30u))), _mask(mask)
    {
        setCullingActive(false); // the patch is made during the cull
    }

    // Decides during the cull whether the grid still fits the eye. Other visitors see the grid of
    // the last rebuild, or nothing before the first one.
    void traverse(osg::NodeVisitor& nv) override
    {
        osgUtil::CullVisitor* cv = nv.asCullVisitor();
        if (!cv) {
            osg::MatrixTransform::traverse(nv);
            return;
        }
        const osg::Vec3d eye = cv->getCurrentCamera()->getInverseViewMatrix().getTrans();
        double lat, lon, h;
        _geo->getEllipsoid()->convertXYZToLatLongHeight(eye.x(), eye.y(), eye.z(), lat, lon, h);
        // Returning without traversing is what hides the water above the altitude limit; the grid
        // is kept for when the eye comes down again.
        if (h - _seaLevel > _maxAltitude)
            return;
        lat = osg::RadiansToDegrees(lat), lon = osg::RadiansToDegrees(lon);
        // as far as the horizon, at least 20 km
        const double reach = std::max(20000.0, std::sqrt(2.0 * 6371000.0 * std::max(1.0, h - _seaLevel)) * 1.2);
        // 111320 is the length of a degree in metres along the equator; the cap keeps the patch
        // within 120 degrees across.
        const double half = std::min(60.0, reach / 111320.0);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // The grid is kept while the eye is within a quarter of the half-width: 0.3 degrees
            // for a half-width of 1.2. The size limits leave a wide band, from half to one and a
            // half times the old size, so small changes of height do not cause a rebuild, which
            // may load mask tiles.
            if (getNumChildren() == 0 || std::fabs(lat - _lat) > _half / 4 || std::fabs(lon - _lon) > _half / 4 ||
                half > _half * 1.5 || half < _half / 2)
                rebuild(lon, lat, half);
        }
        osg::MatrixTransform::traverse(nv);
    }

private:
    // Replaces the grid, its textures and the matrix. The caller must hold _mutex, and the
    // position stored first is what later culls compare the eye with.
    void rebuild(double lon, double lat, double half)
    {
        _lon = lon, _lat = lat, _half = half;
        const int n = 64;
        std::vector<osg::Vec3d> world;
        osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array(), maskUv = new osg::Vec2Array();
        // whole repeats off the texture coordinates keep them small and the
        // pattern where it was when the patch moves
        const double s0 = std::floor((lon - half) / _repeat), t0 = std::floor((lat - half) / _repeat);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const double lo = lon - half + 2 * half * i / n;
                // Rows that would pass a pole are held at 89.9 degrees; longitude needs no such
                // limit because it simply wraps round the globe.
                const double la = std::max(-89.9, std::min(89.9, lat - half + 2 * half * j / n));
                world.push_back(Annotation::support::toWorld(_geo.get(), lo, la, _seaLevel));
                uv->push_back(osg::Vec2(float(lo / _repeat - s0), float(la / _repeat - t0)));
                maskUv->push_back(osg::Vec2(float(i) / n, float(j) / n));
            }
        // The grid has 65 * 65 = 4225 points, so index 2112 is row 32, column 32, the middle one.
        // Vertices are stored as floats relative to it because earth-centred coordinates of
        // millions of metres would leave a float with steps of about half a metre.
        const osg::Vec3d centre = world[world.size() / 2];
        osg::ref_ptr<osg::Vec3Array> verts = new osg::Vec3Array();
        for (const osg::Vec3d& w : world)
            verts->push_back(w - centre);
        osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // A row has n + 1 points, so k + n + 1 lies north of k. The first cell gives the
                // triangles 0, 1, 66 and 0, 66, 65, both anticlockwise seen from above.
                const unsigned k = j * (n + 1) + i;
                for (unsigned v : {k, k + 1, k + n + 2, k, k + n + 2, k + n + 1})
                    tris->push_back(v);
            }
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
        g->setVertexArray(verts.get());
        osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array();
        c->push_back(_colour);
        g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
        g->addPrimitiveSet(tris.get());
        osg::ref_ptr<osg::Geode> geode = new osg::Geode();
        geode->addDrawable(g.get());
        if (_texture.valid()) { // the water's picture in the colour
            g->setTexCoordArray(0, uv.get(), osg::Array::BIND_PER_VERTEX);
            geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, _texture.get(), osg::StateAttribute::ON);
        }
        if (_mask.valid()) { // no water where the mask is black
            const double south = std::max(-89.9, lat - half), north = std::min(89.9, lat + half);
            osg::ref_ptr<osg::Texture2D> mask = new osg::Texture2D(makeMask(_mask.get(), lon - half, south, lon + half, north));
            // Without clamping, linear filtering at the border would blend in texels from the
            // opposite edge of the mask.
            mask->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
            mask->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
            mask->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
            mask->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
            g->setTexCoordArray(1, maskUv.get(), osg::Array::BIND_PER_VERTEX);
            osg::StateSet* ss = geode->getOrCreateStateSet();
            ss->setTextureAttributeAndModes(1, mask.get(), osg::StateAttribute::ON);
            // Unit 1 multiplies what unit 0 or the plain colour gave, so a mask alpha of 0 makes
            // the fragment fully transparent under the blending set in getNode.
            ss->setTextureAttribute(1, new osg::TexEnv(osg::TexEnv::MODULATE));
        }
        removeChildren(0, getNumChildren());
        addChild(geode.get());
        setMatrix(osg::Matrixd::translate(centre));
    }

    osg::ref_ptr<const SpatialReference> _geo;
    float _seaLevel, _maxAltitude;
    osg::Vec4f _colour;
    osg::ref_ptr<osg::Texture2D> _texture;
    double _repeat; // degrees the texture spans
    osg::ref_ptr<ImageLayer> _mask;
    // Guards the fit test and the rebuild, since several cull threads may traverse the same patch.
    std::mutex _mutex;
    double _lon = 0, _lat = 0, _half = 0;
};

} // namespace

SimpleOceanLayerOptions::SimpleOceanLayerOptions(const ConfigOptions& options) : ConfigOptions(options)
{
    _conf.getIfSet("name", _name);
    _conf.getIfSet("max_altitude", _maxAltitude);
    _conf.getIfSet("use_bathymetry", _useBathymetry);
    _conf.getIfSet("opacity", _opacity);
    _conf.getIfSet("texture_lod", _textureLOD);
    _conf.getIfSet("texture", _texture);
}

SimpleOceanLayer::SimpleOceanLayer(const SimpleOceanLayerOptions& options) : _options(options)
{
    setName(_options.name().isSet() ? *_options.name() : "ocean");
    setEnabled(*_options.enabled());
    setVisible(*_options.visible());
}

// Builds the node on the first call with a map and returns the same one afterwards; without a map
// and before any build the result is null. An unreadable texture or a mask that will not open
// costs only that feature, with a warning.
osg::Node* SimpleOceanLayer::getNode(MapNode* mapNode)
{
    if (_node.valid() || !mapNode)
        return _node.get();
    osg::Vec4f colour = *_options.color();
    // The two are multiplied: a colour alpha of 0.8 with an opacity of 0.5 gives 0.4.
    colour.a() *= *_options.opacity();
    osg::ref_ptr<osg::Texture2D> texture;
    if (_options.texture().isSet() && !_options.texture()->empty()) {
        osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(*_options.texture());
        if (image.valid()) {
            texture = new osg::Texture2D(image.get());
            texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
            texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
            texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
            texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        } else {
            OSG_WARN << "earth: ocean texture \"" << *_options.texture() << "\" cannot be read; the water is drawn in its colour"
                     << std::endl;
        }
    }
    // The layer is opened here if nobody has done so yet. On failure it is dropped before the
    // patch is made, so the patch never samples a closed mask.
    if (_mask.valid() && !_mask->isOpen() && _mask->open().isError()) {
        OSG_WARN << "earth: ocean mask layer \"" << _mask->getName() << "\" cannot be opened: "
                 << _mask->getStatus().message() << "; the water is not masked" << std::endl;
        _mask = nullptr;
    }
    osg::ref_ptr<OceanPatch> patch = new OceanPatch(mapNode->getMapSRS()->getGeographicSRS(), _seaLevel,
                                                    *_options.maxAltitude(), colour, texture.get(),
                                                    *_options.textureLOD(), _mask.get());
    osg::StateSet* ss = patch->getOrCreateStateSet();
    // PROTECTED is needed because SkyNode::attach sets lighting on the map node with OVERRIDE,
    // which would otherwise win over the OFF here.
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    ss->setRenderBinDetails(5, "RenderBin"); // after the terrain, before what lies on it
    // Without bathymetry the water is drawn over the terrain whatever its height. With it, terrain
    // nearer to the eye hides the water, and the depth buffer is tested but not written so that
    // the transparent surface does not block what is drawn later.
    if (!*_options.useBathymetry())
        ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    else
        ss->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, false), osg::StateAttribute::ON);
    _node = patch;
    return _node.get();
}

} // namespace Util
} // namespace earth
