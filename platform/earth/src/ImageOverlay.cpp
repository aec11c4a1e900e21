#include <earth/ImageOverlay.h>
#include <earth/MapNode.h>
#include <earth/VirtualProgram.h>

#include "AnnotationSupport.h"
#include "OverlayBatch.h"

#include <osg/BlendFunc>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osgUtil/CullVisitor>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace earth {
namespace Annotation {

namespace {

const char* kOverlayVertex = "varying vec2 oe_overlay_uv;\n"
                             "void oe_overlay_vertex(inout vec4 vertex)\n{\n"
                             "    oe_overlay_uv = gl_MultiTexCoord0.st;\n}\n";
const char* kOverlayColor = "varying vec2 oe_overlay_uv;\n"
                            "uniform sampler2D oe_overlay_tex;\n"
                            "uniform float oe_overlay_alpha;\n"
                            "void oe_overlay_color(inout vec4 color)\n{\n"
                            "    color = texture2D(oe_overlay_tex, oe_overlay_uv);\n"
                            "    color.a *= oe_overlay_alpha;\n}\n";

// The modes, blending, bin, composed functions and depth offset of every
// overlay on one map, built once per map node and held by it (the depth
// offset's options are the same for all): the draw then walks one program and
// one set of modes for a whole layer of anomalies instead of one per overlay.
// A state set is not shared across map nodes: each viewer's GL objects go
// with its own scene.
osg::ref_ptr<osg::StateSet> sharedState(MapNode* mapNode)
{
    static const char* const key = "ImageOverlay shared state";
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    if (mapNode)
        if (osg::UserDataContainer* udc = mapNode->getUserDataContainer())
            if (auto* held = dynamic_cast<osg::StateSet*>(udc->getUserObject(key)))
                return held;
    osg::ref_ptr<osg::StateSet> ss = new osg::StateSet;
    ss->setName(key);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    ss->setRenderBinDetails(10, "DepthSortedBin");
    ss->addUniform(new osg::Uniform("oe_overlay_tex", 0));
    VirtualProgram* vp = VirtualProgram::getOrCreate(ss.get());
    vp->setFunction("oe_overlay_vertex", kOverlayVertex, ShaderComp::LOCATION_VERTEX_MODEL, 0.0f);
    vp->setFunction("oe_overlay_color", kOverlayColor, ShaderComp::LOCATION_FRAGMENT_COLORING, 0.0f);
    support::applyDepthOffset(ss.get(), Symbology::DepthOffsetOptions());
    if (mapNode)
        mapNode->getOrCreateUserDataContainer()->addUserObject(ss.get());
    return ss;
}

} // namespace

ImageOverlay::ImageOverlay(MapNode* mapNode, osg::Image* image)
    : _image(image), _ll(-0.5, -0.5), _lr(0.5, -0.5), _ul(-0.5, 0.5), _ur(0.5, 0.5),
      _alphaUniform(new osg::Uniform("oe_overlay_alpha", 1.0f))
{
    AnnotationNode::setMapNode(mapNode); // draws the overlay when given a map node
    if (!mapNode)
        rebuild();
}

ImageOverlay::~ImageOverlay()
{
    if (_batch.valid())
        _batch->forget(this);
}

void ImageOverlay::traverse(osg::NodeVisitor& nv)
{
    // Plain overlays are drawn by their map's batch; state of their own (a
    // highlight) is drawn as each overlay draws itself.
    if (_batch.valid() && _placed && !getStateSet() && nv.getVisitorType() == osg::NodeVisitor::CULL_VISITOR)
        if (osgUtil::CullVisitor* cv = nv.asCullVisitor())
            if (_batch->cull(*cv, this, _placed->root()->getStateSet()))
                return;
    AnnotationNode::traverse(nv);
}

void ImageOverlay::setImage(osg::Image* image)
{
    _image = image;
    rebuild();
}

Symbology::Bounds ImageOverlay::getBounds() const
{
    return Symbology::Bounds(std::min({_ll.x(), _lr.x(), _ul.x(), _ur.x()}), std::min({_ll.y(), _lr.y(), _ul.y(), _ur.y()}),
                             std::max({_ll.x(), _lr.x(), _ul.x(), _ur.x()}), std::max({_ll.y(), _lr.y(), _ul.y(), _ur.y()}));
}

GeoExtent ImageOverlay::getExtent() const
{
    const Symbology::Bounds b = getBounds();
    return GeoExtent(geographicSRS(), b.xMin(), b.yMin(), b.xMax(), b.yMax());
}

void ImageOverlay::setBounds(const Symbology::Bounds& b)
{
    setCorners(osg::Vec2d(b.xMin(), b.yMin()), osg::Vec2d(b.xMax(), b.yMin()), osg::Vec2d(b.xMin(), b.yMax()),
               osg::Vec2d(b.xMax(), b.yMax()));
}

void ImageOverlay::setCorners(const osg::Vec2d& ll, const osg::Vec2d& lr, const osg::Vec2d& ul, const osg::Vec2d& ur)
{
    _ll = ll, _lr = lr, _ul = ul, _ur = ur;
    rebuild();
}

void ImageOverlay::setNorth(double v)
{
    _ul.y() = _ur.y() = v;
    rebuild();
}

void ImageOverlay::setSouth(double v)
{
    _ll.y() = _lr.y() = v;
    rebuild();
}

void ImageOverlay::setEast(double v)
{
    _lr.x() = _ur.x() = v;
    rebuild();
}

void ImageOverlay::setWest(double v)
{
    _ll.x() = _ul.x() = v;
    rebuild();
}

void ImageOverlay::setAlpha(float alpha)
{
    _alpha = std::min(1.0f, std::max(0.0f, alpha));
    _alphaUniform->set(_alpha);
    if (_batch.valid())
        _batch->alphaChanged(this);
}

// The grid over the quadrilateral: fine enough to follow the terrain (at
// least 8 cells a side, at most the terrain's own granularity apart), then
// as coarse as the drawn surface allows: a step of 2, 4 or 8 fine cells
// when the coarser grid's triangles pass within kFlat of every fine point
// (the ground under a small overlay is mostly one plane; its 64 cells would
// then draw the same surface with 32 times the triangles).
ImageOverlay::Grid ImageOverlay::grid() const
{
    static const double kFlat = 0.01; // metres: far below a pixel, and below the depth offset
    Grid g;
    const Symbology::Bounds b = getBounds();
    const double gran = support::terrainGranularity(getMapNode());
    g.nx = static_cast<int>(std::min(256.0, std::max(8.0, std::ceil(b.width() / gran))));
    g.ny = static_cast<int>(std::min(256.0, std::max(8.0, std::ceil(b.height() / gran))));
    support::Altitude altitude;
    altitude.mode = support::Altitude::ON_TERRAIN;
    std::vector<osg::Vec3d> world;
    world.reserve((g.nx + 1) * (g.ny + 1));
    for (int j = 0; j <= g.ny; ++j)
        for (int i = 0; i <= g.nx; ++i) {
            const double s = double(i) / g.nx, t = double(j) / g.ny;
            const osg::Vec2d p = (_ll * (1 - s) + _lr * s) * (1 - t) + (_ul * (1 - s) + _ur * s) * t;
            world.push_back(
                support::toWorld(geographicSRS(), p.x(), p.y(), altitude.height(getMapNode(), p.x(), p.y(), 0.0)));
        }
    auto at = [&](int i, int j) { return world[j * (g.nx + 1) + i]; };
    for (int step : {8, 4, 2}) {
        if (g.nx % step || g.ny % step)
            continue;
        bool flat = true;
        for (int j = 0; j <= g.ny && flat; ++j)
            for (int i = 0; i <= g.nx && flat; ++i) {
                // the coarse cell and the triangle of it the fine point is in,
                // split along the same diagonal as the fine cells
                const int ci = std::min(i / step, g.nx / step - 1), cj = std::min(j / step, g.ny / step - 1);
                const double u = double(i - ci * step) / step, v = double(j - cj * step) / step;
                const osg::Vec3d a = at(ci * step, cj * step), bb = at(ci * step + step, cj * step),
                                 c = at(ci * step + step, cj * step + step), d = at(ci * step, cj * step + step);
                const osg::Vec3d drawn = u >= v ? a + (bb - a) * u + (c - bb) * v : a + (c - d) * u + (d - a) * v;
                flat = (drawn - at(i, j)).length() <= kFlat;
            }
        if (flat) {
            g.step = step;
            break;
        }
    }
    return g;
}

void ImageOverlay::rebuild()
{
    setDrawn(nullptr);
    clearTerrainExtent();
    const Grid fine = grid();
    _step = fine.step;
    const int nx = fine.nx / fine.step, ny = fine.ny / fine.step;
    std::vector<osg::Vec3d> points;
    osg::ref_ptr<osg::Vec2Array> uv = new osg::Vec2Array();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            // the fine grid's own numbers at its points kept
            const double s = double(i * fine.step) / fine.nx, t = double(j * fine.step) / fine.ny;
            const osg::Vec2d p = (_ll * (1 - s) + _lr * s) * (1 - t) + (_ul * (1 - s) + _ur * s) * t;
            points.emplace_back(p.x(), p.y(), 0.0);
            uv->push_back(osg::Vec2(float(s), float(t)));
        }
    osg::ref_ptr<osg::DrawElementsUInt> tris = new osg::DrawElementsUInt(GL_TRIANGLES);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const unsigned k = j * (nx + 1) + i;
            for (unsigned v : {k, k + 1, k + nx + 2, k, k + nx + 2, k + nx + 1})
                tris->push_back(v);
        }
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
    g->setTexCoordArray(0, uv.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::Vec4Array> white = new osg::Vec4Array();
    white->push_back(osg::Vec4(1, 1, 1, 1));
    g->setColorArray(white.get(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(tris.get());

    _placed.reset(new support::PlacedGeometry(geographicSRS()));
    _placed->add(g.get(), points);
    support::Altitude altitude;
    altitude.mode = support::Altitude::ON_TERRAIN;
    altitude.depthOffset = true;
    double extent[4];
    _placed->place(getMapNode(), altitude, extent);
    setTerrainExtent(extent[0], extent[1], extent[2], extent[3]);

    // the picture and the opacity are the overlay's own, the rest is shared
    _placed->root()->setStateSet(sharedState(getMapNode()).get());
    osg::StateSet* ss = g->getOrCreateStateSet();
    if (_image.valid()) {
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(_image.get());
        texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
        texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
        texture->setResizeNonPowerOfTwoHint(false);
        ss->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    }
    ss->addUniform(_alphaUniform.get());
    setDrawn(_placed->root());
    support::OverlayBatch* batch = support::OverlayBatch::of(getMapNode());
    if (_batch.valid() && _batch != batch)
        _batch->forget(this);
    _batch = batch;
    if (_batch.valid())
        _batch->changed(this);
}

void ImageOverlay::onTerrainChanged()
{
    if (_placed && !_placed->empty() && grid().step != _step) {
        rebuild(); // the finer ground bends (or flattens) under the overlay
        return;
    }
    if (_placed && !_placed->empty()) {
        support::Altitude altitude;
        altitude.mode = support::Altitude::ON_TERRAIN;
        _placed->place(getMapNode(), altitude);
        if (_batch.valid())
            _batch->changed(this);
    }
}

} // namespace Annotation
} // namespace earth
