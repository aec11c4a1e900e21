/*
 * Turns a feature and its style into drawable geometry placed on the map. compileFeature converts
 * a clone of the geometry to geographic coordinates, cuts lines and draped fills into short
 * pieces, and hands each drawable with its points to a PlacedGeometry. FeatureNode::rebuild runs
 * that step, places the result and shows it. When the result is one plain line strip, rebuild also
 * keeps a GrowableLine, so appendPoints can extend the strip instead of compiling again. _placed
 * and _line describe the same compilation and have to be replaced together.
 */
#include <earth/FeatureNode.h>
#include <earth/MapNode.h>

#include "AnnotationSupport.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osg/Point>
#include <osg/TriangleIndexFunctor>
#include <osgUtil/Tessellator>

#include <algorithm>
#include <cmath>

namespace earth {

namespace Features {

GeometryCompilerOptions::GeometryCompilerOptions(const ConfigOptions& options) : ConfigOptions(options)
{
    _conf.getIfSet("max_granularity", _maxGranularity);
    _conf.getIfSet("instancing", _instancing);
}

Config GeometryCompilerOptions::getConfig() const
{
    Config conf = ConfigOptions::getConfig();
    conf.addIfSet("max_granularity", _maxGranularity);
    conf.addIfSet("instancing", _instancing);
    return conf;
}

} // namespace Features

namespace Annotation {
namespace support {

namespace {

using namespace Symbology;

// The cost grows with the square: a triangle cut at this limit becomes 256 x 256 = 65536
// triangles.
const double kMaxPieces = 256.0; // per segment or triangle edge

// TriangleIndexFunctor calls this once per triangle, whether the tessellator produced fans, strips
// or plain triangles, so indices ends up as a flat list of triples.
struct TriangleCollector
{
    std::vector<unsigned> indices;
    void operator()(unsigned a, unsigned b, unsigned c)
    {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
};

// The rings of a polygon (outer first) as triangles, in degrees.
std::vector<osg::Vec3d> triangulate(const Polygon& polygon)
{
    std::vector<const Ring*> rings{&polygon};
    for (const auto& hole : polygon.getHoles())
        rings.push_back(hole.get());
    // Needs a polygon with at least one point; compileFeature skips empty parts before it calls
    // this. At longitude 116 a float steps by about 0.0000076 degrees, nearly a metre on the
    // ground.
    const osg::Vec3d origin = polygon.front(); // floats near the origin keep their precision
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry();
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array();
    for (const Ring* ring : rings) {
        std::vector<osg::Vec3d> pts(ring->begin(), ring->end());
        // GL_POLYGON closes itself, so a repeated closing point would only add an edge of zero
        // length.
        if (pts.size() > 1 && pts.front() == pts.back())
            pts.pop_back();
        if (pts.size() < 3)
            continue;
        // Each ring is a range of the shared vertex array: an outer square and a triangular hole
        // give ranges (0, 4) and (4, 3).
        const unsigned first = static_cast<unsigned>(v->size());
        for (const osg::Vec3d& p : pts)
            v->push_back(osg::Vec3(p - origin));
        g->addPrimitiveSet(new osg::DrawArrays(GL_POLYGON, first, static_cast<GLsizei>(pts.size())));
    }
    g->setVertexArray(v.get());
    std::vector<osg::Vec3d> out;
    if (v->size() < 3)
        return out;
    osg::ref_ptr<osgUtil::Tessellator> t = new osgUtil::Tessellator();
    t->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
    // With the odd rule a hole stays open whichever way its ring runs: inside it the winding
    // number is 0 or 2 in size, both even, while the area covered by the outer ring alone has 1.
    t->setWindingType(osgUtil::Tessellator::TESS_WINDING_ODD);
    t->setBoundaryOnly(false);
    t->retessellatePolygons(*g);
    osg::TriangleIndexFunctor<TriangleCollector> tris;
    g->accept(tris);
    // Read back from the geometry after tessellation, because the tessellator may add vertices
    // where edges cross and the indices refer to the resulting array.
    const osg::Vec3Array* all = static_cast<const osg::Vec3Array*>(g->getVertexArray());
    for (unsigned i : tris.indices)
        out.push_back(osg::Vec3d((*all)[i]) + origin);
    return out;
}

// Splits each triangle into k x k smaller ones so that no edge is longer
// than the granularity.
std::vector<osg::Vec3d> subdivide(const std::vector<osg::Vec3d>& tris, double gran)
{
    std::vector<osg::Vec3d> out;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        const osg::Vec3d a = tris[t], b = tris[t + 1], c = tris[t + 2];
        const double edge = std::max({(b - a).length(), (c - b).length(), (a - c).length()});
        // One k serves all three edges, taken from the longest: an edge of 2.5 with a granularity
        // of 1 gives k = 3 and nine triangles. The limits are applied before the cast, so a huge
        // quotient cannot overflow the int; beyond 256 pieces the limit wins and the edges stay
        // longer than gran.
        const int k = static_cast<int>(std::min(kMaxPieces, std::max(1.0, std::ceil(edge / gran))));
        // Grid point (i, j) of the triangle: (0, 0) is a, (k, 0) is b and (0, k) is c.
        auto at = [&](int i, int j) { return a + (b - a) * (double(i) / k) + (c - a) * (double(j) / k); };
        for (int j = 0; j < k; ++j)
            for (int i = 0; i + j < k; ++i) {
                out.push_back(at(i, j));
                out.push_back(at(i + 1, j));
                out.push_back(at(i, j + 1));
                // The inverted triangle of a cell exists only while it stays inside the edge from
                // b to c. For k = 2 there are three upright triangles and one inverted, four in
                // all.
                if (i + j + 1 < k) {
                    out.push_back(at(i + 1, j));
                    out.push_back(at(i + 1, j + 1));
                    out.push_back(at(i, j + 1));
                }
            }
    }
    return out;
}

osg::Geometry* makeGeometry(GLenum mode, size_t count, const Color& colour)
{
    osg::Geometry* g = new osg::Geometry();
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array();
    c->push_back(colour);
    g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(mode, 0, static_cast<GLsizei>(count)));
    return g;
}

// Both branches use the same bin number, so the order of fills (10), lines (11) and points (12)
// does not depend on translucency. Translucent drawables are also sorted by depth within their
// bin, as blending needs.
void blendIfTranslucent(osg::StateSet* ss, const Color& c, int bin)
{
    if (c.a() < 1.0f) {
        ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
        ss->setRenderBinDetails(bin, "DepthSortedBin");
    } else {
        ss->setRenderBinDetails(bin, "RenderBin");
    }
}

} // namespace

double terrainGranularity(const MapNode* mapNode)
{
    const unsigned level = mapNode ? mapNode->getMaxLevel() : 5;
    // This is 11.25 degrees halved once per level: level 5, also used without a map, gives about
    // 0.35 degrees. From level 15 on, the lower limit of 0.0005 applies. Capping the level at 20
    // keeps the shift within the width of an unsigned.
    return std::max(0.0005, 180.0 / double(1u << std::min(level, 20u)) / 16.0);
}

// The run must begin with the last point already drawn, so that the segment leading to the first
// new point is cut up as well. It is taken by value because the transform works in place. On
// false, out is empty and nothing may be appended.
bool GrowableLine::tessellate(std::vector<osg::Vec3d> run, std::vector<osg::Vec3d>& out) const
{
    out.clear();
    if (from.valid() && !from->transform(run, to.get()))
        return false;
    Features::tessellateLine(run, false, to.get(), interp, parts, maxMetres, out);
    if (!out.empty())
        out.erase(out.begin()); // drawn already
    return true;
}

// A missing feature or geometry, or a failed transform, leaves out without parts, which rebuild
// detects with empty(). growable may be null; it is filled in only when the whole result is one
// extendable strip.
void compileFeature(const Features::Feature* feature, const Style& style, const MapNode* mapNode,
                    const Features::GeometryCompilerOptions& options, PlacedGeometry& out, GrowableLine* growable)
{
    if (!feature || !feature->getGeometry())
        return;
    const SpatialReference* geo =
        mapNode ? mapNode->getMapSRS()->getGeographicSRS()
                : (feature->getSRS() ? feature->getSRS()->getGeographicSRS() : SpatialReference::get("wgs84"));
    // The conversion below overwrites points, so it works on a clone; the feature keeps its own
    // coordinates, which appendPoints later compares with the recorded ones.
    osg::ref_ptr<Geometry> geom = feature->getGeometry()->clone();
    if (feature->getSRS() && !feature->getSRS()->isEquivalentTo(geo)) {
        // Holes need converting too, since triangulate and addLine read them later as geographic
        // points; the drawing loop below passes false and reaches the holes through their polygon.
        GeometryIterator parts(geom.get(), true);
        while (parts.hasMore()) {
            Geometry* part = parts.next();
            std::vector<osg::Vec3d> pts(part->begin(), part->end());
            if (!feature->getSRS()->transform(pts, geo))
                return; // a point outside the system: nothing sensible to draw
            std::copy(pts.begin(), pts.end(), part->begin());
        }
    }

    const Altitude altitude = Altitude::fromStyle(style);
    const bool draped = altitude.followsTerrain();
    double gran = options.maxGranularity().isSet() ? *options.maxGranularity()
                                                   : (draped ? terrainGranularity(mapNode) : 1.0);
    // Keeps a zero or negative option from reaching the division in subdivide.
    gran = std::max(gran, 1e-6);
    const LineSymbol* line = style.get<LineSymbol>();
    const PolygonSymbol* poly = style.get<PolygonSymbol>();
    const PointSymbol* point = style.get<PointSymbol>();
    const GeoInterpolation interp = feature->geoInterp().isSet() ? *feature->geoInterp() : GEOINTERP_GREAT_CIRCLE;
    unsigned parts = 0;
    // A degree of arc is about 111320 metres, so a granularity of 0.35 degrees allows line pieces
    // of about 39 km. A tessellation size in the style can shorten this but not lengthen it.
    double maxMetres = gran * 111320.0;
    if (line) {
        parts = *line->tessellation();
        if (line->tessellationSize()->getValue() > 0.0)
            maxMetres = std::min(maxMetres, line->tessellationSize()->as(Units::METERS));
    }
    const Color lineColour = line && line->stroke().isSet() ? line->stroke()->color()
                                                            : (poly && poly->fill().isSet() ? poly->fill()->color()
                                                                                            : Color::White);

    // Adds one strip, or nothing when there are fewer than two points; the line string case below
    // relies on out.size() to tell which happened.
    auto addLine = [&](const std::vector<osg::Vec3d>& pts, bool closed) {
        if (pts.size() < 2)
            return;
        std::vector<osg::Vec3d> dense;
        Features::tessellateLine(pts, closed, geo, interp, parts, maxMetres, dense);
        osg::Geometry* g = makeGeometry(GL_LINE_STRIP, dense.size(), lineColour);
        osg::StateSet* ss = g->getOrCreateStateSet();
        if (line && line->stroke().isSet()) {
            const Stroke& s = *line->stroke();
            // OpenGL rejects line widths of zero or less.
            ss->setAttributeAndModes(new osg::LineWidth(std::max(0.1f, *s.width())), osg::StateAttribute::ON);
            // A pattern with all 16 bits set is a solid line and needs no stipple state.
            if (*s.stipplePattern() != 0xFFFF)
                ss->setAttributeAndModes(new osg::LineStipple(1, *s.stipplePattern()), osg::StateAttribute::ON);
        }
        blendIfTranslucent(ss, lineColour, 11);
        out.add(g, dense);
    };

    GeometryIterator it(geom.get(), false);
    while (it.hasMore()) {
        Geometry* part = it.next();
        std::vector<osg::Vec3d> pts(part->begin(), part->end());
        if (pts.empty())
            continue;
        const Geometry::Type type = part->getType();
        // A point set is drawn as points even without a point symbol. Other types get their
        // vertices drawn as points only when the style has one, and then go on to their lines or
        // fill.
        if (type == Geometry::TYPE_POINTSET || point) {
            const Color c = point && point->fill().isSet() ? point->fill()->color() : lineColour;
            osg::Geometry* g = makeGeometry(GL_POINTS, pts.size(), c);
            g->getOrCreateStateSet()->setAttributeAndModes(new osg::Point(point ? *point->size() : 1.0f),
                                                           osg::StateAttribute::ON);
            blendIfTranslucent(g->getOrCreateStateSet(), c, 12);
            out.add(g, pts);
            if (type == Geometry::TYPE_POINTSET)
                continue;
        }
        if (type == Geometry::TYPE_LINESTRING) {
            // Serves twice: as the index the new strip will have in out, and to check that addLine
            // really added one.
            const size_t before = out.size();
            addLine(pts, false);
            // one line drawn as one strip: points added at its end can be drawn onto it
            if (growable && part == geom.get() && !point && out.size() == before + 1) {
                const bool transformed = feature->getSRS() && !feature->getSRS()->isEquivalentTo(geo);
                // A null source system tells GrowableLine::tessellate that the points need no
                // conversion.
                growable->from = transformed ? feature->getSRS() : nullptr;
                growable->to = geo;
                growable->interp = interp;
                growable->parts = parts;
                growable->maxMetres = maxMetres;
                growable->part = before;
                // Refers to the feature's own geometry, not the clone, so points and last are in
                // the feature's coordinates and can be compared directly in appendPoints.
                growable->source = feature->getGeometry();
                growable->points = growable->source->size();
                growable->last = growable->source->back();
                growable->grows = true;
            }
            continue;
        }
        if (type == Geometry::TYPE_RING) {
            addLine(pts, true);
            continue;
        }
        if (type != Geometry::TYPE_POLYGON)
            continue;
        const Polygon* polygon = static_cast<const Polygon*>(part);
        // A style with only a line symbol leaves the polygon unfilled; a style with neither symbol
        // still shows it, in white.
        if (poly || !line) {
            const Color fill = poly && poly->fill().isSet() ? poly->fill()->color() : Color::White;
            std::vector<osg::Vec3d> tris = triangulate(*polygon);
            // A draped fill needs vertices inside its area to follow the ground; otherwise the
            // large triangles can stay as they are.
            if (draped)
                tris = subdivide(tris, gran);
            if (!tris.empty()) {
                osg::Geometry* g = makeGeometry(GL_TRIANGLES, tris.size(), fill);
                osg::StateSet* ss = g->getOrCreateStateSet();
                // Rings may run in either direction, so either side of the triangles may face the
                // viewer.
                ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
                blendIfTranslucent(ss, fill, 10);
                out.add(g, tris);
            }
        }
        if (line || (poly && *poly->outline())) {
            addLine(pts, true);
            for (const auto& hole : polygon->getHoles())
                addLine(std::vector<osg::Vec3d>(hole->begin(), hole->end()), true);
        }
    }

    osg::StateSet* ss = out.root()->getOrCreateStateSet();
    // PROTECTED keeps an overriding state higher in the scene from switching lighting back on.
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    if (const RenderSymbol* render = style.get<RenderSymbol>()) {
        if (!*render->depthTest())
            ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        if (*render->transparent())
            ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    }
    if (altitude.depthOffset) {
        applyDepthOffset(ss, altitude.depthOffsetOptions);
        // outlines and points draw over the fill they border
        for (unsigned i = 0; i < out.root()->getNumChildren(); ++i) {
            osg::Geode* geode = out.root()->getChild(i)->asGeode();
            osg::Geometry* g = geode ? geode->getDrawable(0)->asGeometry() : nullptr;
            // Falling back to GL_TRIANGLES makes the loop pass over children without a geometry,
            // so g is not null in the branch below.
            const GLenum mode = g && g->getNumPrimitiveSets() ? g->getPrimitiveSet(0)->getMode() : GL_TRIANGLES;
            if (mode != GL_TRIANGLES)
                applyDepthOffset(g->getOrCreateStateSet(), altitude.depthOffsetOptions, 1.5);
        }
    }
}

} // namespace support

// ---------------------------------------------------------------- FeatureNode
FeatureNode::FeatureNode(Features::Feature* feature, const Symbology::Style& style,
                         const Features::GeometryCompilerOptions& options, Symbology::StyleSheet* styleSheet)
    : _feature(feature), _options(options), _styleSheet(styleSheet)
{
    _style = style;
    init();
}

FeatureNode::FeatureNode(MapNode* mapNode, Features::Feature* feature, const Symbology::Style& style,
                         const Features::GeometryCompilerOptions& options)
    : _feature(feature), _options(options)
{
    // Must be set before setMapNode, which may already draw the node with this style.
    _style = style;
    AnnotationNode::setMapNode(mapNode); // draws the node when given a map node
    if (!mapNode)
        rebuild();
}

FeatureNode::~FeatureNode() = default;

void FeatureNode::setFeature(Features::Feature* feature)
{
    _feature = feature;
    init();
}

// The feature's own style replaces the sheet's default instead of merging with it. The node's
// style is then combined with whichever base was found, or with an empty one.
Symbology::Style FeatureNode::getEffectiveStyle() const
{
    Symbology::Style base;
    if (_feature.valid() && _feature->style().isSet())
        base = *_feature->style();
    else if (_styleSheet.valid() && _styleSheet->getDefaultStyle())
        base = *_styleSheet->getDefaultStyle();
    return base.combineWith(_style);
}

void FeatureNode::rebuild()
{
    // The old root is taken off display before its PlacedGeometry is replaced. _line goes as well,
    // because its part index points into the old one, and the terrain extent is cleared so that an
    // early return leaves none behind.
    setDrawn(nullptr);
    _placed.reset(new support::PlacedGeometry(geographicSRS()));
    _line.reset();
    clearTerrainExtent();
    if (!_feature.valid())
        return;
    const Symbology::Style style = getEffectiveStyle();
    std::unique_ptr<support::GrowableLine> line(new support::GrowableLine());
    support::compileFeature(_feature.get(), style, getMapNode(), _options, *_placed, line.get());
    if (_placed->empty())
        return;
    const support::Altitude altitude = support::Altitude::fromStyle(style);
    double extent[4];
    _placed->place(getMapNode(), altitude, extent);
    if (altitude.followsTerrain())
        setTerrainExtent(extent[0], extent[1], extent[2], extent[3]);
    setDrawn(_placed->root());
    // Kept only now, because the line also needs the extent that place() filled in and must not
    // survive the early returns above.
    if (line->grows) {
        line->altitude = altitude;
        std::copy(extent, extent + 4, line->extent);
        _line = std::move(line);
    }
}

// Returns true when the drawn line was extended or already up to date, false when everything was
// rebuilt. Of the points already drawn only the last is compared, so after moving an earlier one
// call rebuild instead.
bool FeatureNode::appendPoints()
{
    const Symbology::Geometry* geom = _feature.valid() ? _feature->getGeometry() : nullptr;
    // only a line whose drawn points are still where they were grows
    if (!_line || !_placed || geom != _line->source || geom->getType() != Symbology::Geometry::TYPE_LINESTRING ||
        geom->size() < _line->points || (*geom)[_line->points - 1] != _line->last) {
        rebuild();
        return false;
    }
    if (geom->size() == _line->points)
        return true;
    std::vector<osg::Vec3d> added;
    // Starts one point early to join the old end: with 5 points drawn and 8 now present, points 4
    // to 7 are passed on.
    if (!_line->tessellate(std::vector<osg::Vec3d>(geom->begin() + (_line->points - 1), geom->end()), added)) {
        rebuild();
        return false;
    }
    _placed->append(_line->part, added, getMapNode(), _line->altitude, _line->extent);
    // Updated only after the append, so the next call continues from the new end of the line.
    _line->points = geom->size();
    _line->last = geom->back();
    if (_line->altitude.followsTerrain())
        setTerrainExtent(_line->extent[0], _line->extent[1], _line->extent[2], _line->extent[3]);
    return true;
}

void FeatureNode::onTerrainChanged()
{
    // New terrain changes where the points are placed, not how the feature was cut up, so the
    // compiled parts are reused and a growable line stays growable.
    if (_placed && !_placed->empty())
        _placed->place(getMapNode(), support::Altitude::fromStyle(getEffectiveStyle()));
}

// Counts what is drawn after cutting and triangulating, so the number is usually not the feature's
// own point count; it is 0 while nothing is drawn.
unsigned FeatureNode::getNumVertices() const
{
    unsigned n = 0;
    if (const osg::Node* drawn = getDrawn())
        for (unsigned i = 0; i < drawn->asGroup()->getNumChildren(); ++i)
            if (const osg::Geode* geode = drawn->asGroup()->getChild(i)->asGeode())
                for (unsigned d = 0; d < geode->getNumDrawables(); ++d)
                    if (const osg::Geometry* g = geode->getDrawable(d)->asGeometry())
                        n += g->getVertexArray() ? g->getVertexArray()->getNumElements() : 0;
    return n;
}

} // namespace Annotation
} // namespace earth
