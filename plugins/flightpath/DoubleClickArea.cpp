/*
 * Grows one polygon on the globe from double clicks. handle turns a click into a map point and
 * passes it to addCorner, which keeps the whole corner list and rewrites the shown geometry from
 * it. The parent group has to be set before the first corner, since the node is attached only
 * once, when it is created.
 */
#include "DoubleClickArea.h"

#include "FlightTool.h"

#include <earth/Geometry.h>
#include <earth/Map.h>
#include <earth/MapNode.h>

#include <osgViewer/View>

namespace flightpath {

using namespace earth::Symbology;

Style CEventHanler_test::areaStyle()
{
    Style style;
    style.getOrCreate<PolygonSymbol>()->fill() = Fill(Color(1, 1, 0, 0.55f));
    AltitudeSymbol* altitude = style.getOrCreate<AltitudeSymbol>();
    altitude->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    altitude->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    altitude->verticalOffset() = NumericExpression(0.1);
    RenderSymbol* render = style.getOrCreate<RenderSymbol>();
    render->depthTest() = false;
    DepthOffsetOptions offset;
    offset.minBias() = earth::Distance(1.0);
    render->depthOffset() = offset;
    LineSymbol* line = style.getOrCreate<LineSymbol>();
    Stroke stroke(Color(Color::Cyan, 0.6f));
    stroke.width() = 1.0f;
    stroke.widthUnits() = earth::Units::PIXELS;
    line->stroke() = stroke;
    return style;
}

bool CEventHanler_test::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_styleReady) {
        m_areaStyle = areaStyle();
        m_styleReady = true;
    }
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || ea.getEventType() != osgGA::GUIEventAdapter::DOUBLECLICK)
        return false;
    osg::Vec3d p;
    if (pickMapPoint(view, ea, p))
        addCorner(p);
    // False even after a corner was added, so the double click still counts as unhandled for other
    // handlers.
    return false;
}

void CEventHanler_test::addCorner(const osg::Vec3d& point)
{
    earth::MapNode* map = mapNode();
    if (!map || !m_parentGroup.valid())
        return;  // nowhere to show the area
    // addCorner is public and may run before any event has built the style.
    if (!m_styleReady) {
        m_areaStyle = areaStyle();
        m_styleReady = true;
    }
    m_vertices.push_back(point);
    if (!m_areaNode.valid()) {
        osg::ref_ptr<earth::Features::Feature> feature =
            new earth::Features::Feature(new Polygon(), map->getMap()->getSRS(), Style(m_areaStyle), 0);
        m_areaNode = new earth::Annotation::FeatureNode(feature.get(), Style());
        m_areaNode->setMapNode(map);
        m_parentGroup->addChild(m_areaNode.get());
    }
    Geometry* g = m_areaNode->getFeature()->getGeometry();
    // The geometry is refilled in place: at the third corner the two old points are cleared and
    // all three inserted, then init rebuilds the drawing.
    g->clear();
    m_areaNode->setStyle(m_areaStyle);
    g->insert(g->end(), m_vertices.begin(), m_vertices.end());
    m_areaNode->init();
}

} // namespace flightpath
