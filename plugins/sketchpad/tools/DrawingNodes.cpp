/*
 * Builds the scene nodes that the drawing tools share and rewrites their vertices in place. A tool
 * adds a feature node once, keeps the pointer, and passes it to a write function whenever its
 * points change. A write clears the geometry, refills it and calls init(), which rebuilds what is
 * drawn from the feature. The write functions accept a null node and do nothing, so callers need
 * not test the result of addFeatureNode(). The style functions return a fresh Style on each call.
 */
#include "DrawingNodes.h"

#include "DrawTool.h"

#include <earth/GeoData.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>

namespace sketchpad {

using namespace earth::Symbology;
using earth::Annotation::FeatureNode;

osg::ref_ptr<FeatureNode> addFeatureNode(Geometry* geometry, const Style& style, osg::Group* group)
{
    earth::MapNode* map = mapNode();
    if (!map || !group)
        return nullptr;
    // Holds the geometry until the function returns, whatever the feature does with the raw
    // pointer.
    osg::ref_ptr<Geometry> owned = geometry;
    osg::ref_ptr<earth::Features::Feature> feature = new earth::Features::Feature(geometry, map->getMapSRS(), style, 0);
    // The style travels with the feature, so the node's own style stays empty.
    osg::ref_ptr<FeatureNode> node = new FeatureNode(feature.get(), Style(""));
    node->setMapNode(map);
    group->addChild(node.get());
    return node;
}

void writeOutline(FeatureNode* node, const Points2& points)
{
    Geometry* g = node ? node->getFeature()->getGeometry() : nullptr;
    if (!g)
        return;
    // The same geometry object is refilled, so the feature's pointer to it stays valid.
    g->clear();
    for (const osg::Vec2d& p : points)
        g->push_back(osg::Vec3d(p.x(), p.y(), 0));
    node->init();
}

void writePoints(FeatureNode* node, const std::vector<osg::Vec3d>& points)
{
    Geometry* g = node ? node->getFeature()->getGeometry() : nullptr;
    if (!g)
        return;
    g->clear();
    g->insert(g->end(), points.begin(), points.end());
    node->init();
}

void writeLines(FeatureNode* node, const Lines2& lines)
{
    // Separate lines need a MultiGeometry; over another kind of geometry the call returns and
    // changes nothing.
    auto* multi = node ? dynamic_cast<MultiGeometry*>(node->getFeature()->getGeometry()) : nullptr;
    if (!multi)
        return;
    multi->getComponents().clear();
    for (const Points2& line : lines) {
        auto* part = new LineString(static_cast<int>(line.size()));
        for (const osg::Vec2d& p : line)
            part->push_back(osg::Vec3d(osg::Vec3f(p.x(), p.y(), 0)));
        multi->add(part);
    }
    node->init();
}

void clearPoints(FeatureNode* node)
{
    if (node && node->getFeature()->getGeometry())
        node->getFeature()->getGeometry()->clear();
}

osg::ref_ptr<earth::Annotation::PlaceNode> addLabel(osg::Group* group, const osg::Vec3d& at, const std::string& text)
{
    earth::MapNode* map = mapNode();
    if (!map || !group)
        return nullptr;
    Style style("");
    TextSymbol* symbol = style.getOrCreate<TextSymbol>();
    symbol->size() = 15;
    symbol->font() = "simhei.ttf";
    symbol->encoding() = TextSymbol::ENCODING_UTF8;
    symbol->fill() = Color(1, 0, 0, 0.9f);
    const earth::GeoPoint position(map->getMapSRS(), osg::Vec3d(osg::Vec3f(at)), earth::ALTMODE_ABSOLUTE);
    osg::ref_ptr<earth::Annotation::PlaceNode> label = new earth::Annotation::PlaceNode(position, text, style);
    label->setDynamic(true);
    group->addChild(label.get());
    return label;
}

namespace {
// Draping is set in both cases; the flags add terrain clamping and a small lift above the ground.
void drape(Style& style, bool clamp, bool offset)
{
    AltitudeSymbol* alt = style.getOrCreate<AltitudeSymbol>();
    if (clamp)
        alt->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    if (offset)
        alt->verticalOffset() = NumericExpression(0.1);
}
} // namespace

Style areaStyle(float fillAlpha, float strokePixels)
{
    Style style("");
    style.getOrCreate<PolygonSymbol>()->fill()->color() = Color(1, 1, 0, fillAlpha);
    // A reference into the symbol, so the settings below change the style itself and not a copy.
    Stroke& stroke = style.getOrCreate<LineSymbol>()->stroke().mutable_value();
    stroke.color() = Color::White;
    stroke.width() = strokePixels;
    stroke.widthUnits() = earth::Units::PIXELS;
    drape(style, true, true);
    return style;
}

Style lineStyle(const Color& colour, float width, bool clamp, unsigned tessellation)
{
    Style style("");
    LineSymbol* line = style.getOrCreate<LineSymbol>();
    line->stroke()->color() = colour;
    line->stroke()->width() = width;
    // Zero leaves the symbol's own tessellation setting untouched.
    if (tessellation)
        line->tessellation() = tessellation;
    drape(style, clamp, false);
    return style;
}

} // namespace sketchpad
