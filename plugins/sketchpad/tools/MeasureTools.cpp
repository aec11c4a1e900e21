/*
 * Implements the measuring tools as point collectors that redraw their figure and add labels as
 * points arrive. setUp() resets the state, addPoint() extends m_points and rewrites the line or
 * polygon, movePoint() stretches a preview to the pointer, and finish() closes the measurement.
 * Nodes belong to m_drawGroup once added; the members only point at those still being edited, so
 * dropping them leaves finished figures in the scene. The figures come from the functions in
 * MeasureMath, and MeasureRemove deletes the groups by name.
 */
#include "MeasureTools.h"

#include "MeasureMath.h"

#include <earth/Geometry.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <osg/StateSet>

namespace sketchpad {

using namespace earth::Symbology;

MeasureTool::MeasureTool(const ToolNames& names, RightClick variant) : DrawTool(names, variant, true) {}

void MeasureTool::setUp()
{
    forget();
    m_points.clear();
    // A virtual call: made from the constructor, it would not reach the derived tool's style.
    m_lineStyle = makeStyle();
}

// Releases the pointers without touching the scene. The nodes remain children of the draw group,
// and the next measurement builds new ones.
void MeasureTool::forget()
{
    m_lineNode = m_previewNode = nullptr;
}

void MeasureTool::drawLine(bool rhumb)
{
    if (!m_lineNode) {
        m_lineNode = addFeatureNode(new LineString(), m_lineStyle, m_drawGroup.get());
        // Set before writePoints() below, so the first rebuild already uses rhumb-line
        // interpolation.
        if (m_lineNode && rhumb)
            m_lineNode->getFeature()->geoInterp() = earth::GEOINTERP_RHUMB_LINE;
    }
    writePoints(m_lineNode.get(), m_points);
    // The preview still starts at the previous point; the next move refills it from the new last
    // one.
    clearPoints(m_previewNode.get());
}

void MeasureTool::movePoint(const osg::Vec3d& p)
{
    if (m_points.empty())
        return;
    if (!m_previewNode)
        m_previewNode = addFeatureNode(new LineString(), m_lineStyle, m_drawGroup.get());
    // A single segment from the last fixed point to the pointer. Without a map the node is null
    // and the write does nothing.
    writePoints(m_previewNode.get(), {m_points.back(), p});
}

// ---- angle

CMeasureAngle::CMeasureAngle()
    : MeasureTool({"560 p_CMeasureAngle", "角度", "空间测量", "ascentMeasure.png", "measureangle", "measureangle",
                   "MEASURE", "角度测量：鼠标左键开始测量，右键结束"},
                  E)
{
}

Style CMeasureAngle::makeStyle() const
{
    return lineStyle(Color(0, 1, 0, 1), 1, true);
}

void CMeasureAngle::addPoint(const osg::Vec3d& p)
{
    // Two points at most: the frame appends the right click's point itself.
    if (m_points.size() >= 2)
        return;
    m_points.push_back(p);
    // Draws the first arm, from the first point to the vertex. The third point comes in through
    // appendAgain(), which bypasses the limit above.
    if (m_points.size() == 2)
        drawLine(false);
}

double CMeasureAngle::computeAngle()
{
    earth::MapNode* map = mapNode();
    // The order of the points matters: index 1 is the vertex, the other two are the arms' ends.
    if (m_points.size() != 3 || !map)
        return 0;
    const earth::SpatialReference* srs = map->getMap()->getSRS();
    osg::Vec3d world[3];
    // Degrees and metres cannot be mixed in one angle, so the points go to world coordinates
    // first.
    for (int i = 0; i < 3; ++i)
        srs->transformToWorld(m_points[i], world[i]);
    const double angle = spatialAngle(world[0], world[1], world[2]);
    // No arm, no angle: the vertex coincides with an arm's end.
    if ((world[0] - world[1]).length() == 0 || (world[2] - world[1]).length() == 0)
        return 0;
    m_label = addLabel(m_drawGroup.get(), m_points[1], angleLabel(static_cast<float>(angle)));
    return angle;
}

void CMeasureAngle::finish()
{
    // Must come before the points are cleared. Unlike in the other tools, the preview keeps its
    // vertices when forgotten, so its segment from the vertex to the last pointer position remains
    // as the second arm.
    computeAngle();
    m_state = 0;
    m_points.clear();
    forget();
}

// ---- ground distance

CMeasureGroundLine::CMeasureGroundLine()
    : MeasureTool({"557 p_CMeasureGroundLine", "地面距离", "空间测量", "groundDistance.png", "cmeasuregroundline",
                   "cmeasuregroundline", "MEASURE", "地面曲线量测：鼠标左键开始，右键结束"},
                  F)
{
}

Style CMeasureGroundLine::makeStyle() const
{
    // The tessellation splits the segments into shorter pieces, so that they can follow the rhumb
    // line.
    return lineStyle(Color(0, 1, 0, 1), 1, true, 20);
}

void CMeasureGroundLine::addPoint(const osg::Vec3d& p)
{
    m_points.push_back(p);
    if (m_points.size() < 2)
        return;
    drawLine(true);
    // The length is taken over the whole path again, so the label shows the running total. Earlier
    // labels stay in the group; m_label refers only to the newest.
    m_label = addLabel(m_drawGroup.get(), p, distanceLabel(static_cast<float>(groundPathLength(m_points))));
}

void CMeasureGroundLine::finish()
{
    m_state = 0;
    m_points.clear();
    // Has to precede forget(), which drops the pointer to the preview.
    clearPoints(m_previewNode.get());
    forget();
}

// ---- height difference

CMeasureHeight::CMeasureHeight()
    : MeasureTool({"558 p_CMeasureHeight", "高差", "空间测量", "verticalDistance.png", "measureheight",
                   "measureheight", "MEASURE", "两点高差测量：鼠标左键开始绘制，右键结束"},
                  F)
{
}

Style CMeasureHeight::makeStyle() const
{
    Style style = lineStyle(Color(0, 1, 0, 0.1f), 3, false);
    PointSymbol* point = style.getOrCreate<PointSymbol>();
    point->fill()->color() = Color::Red;
    point->size() = 12;
    return style;
}

void CMeasureHeight::addPoint(const osg::Vec3d& p)
{
    // A left click counts only for the first point.
    if (!m_points.empty() && m_state == 1)
        return;
    m_points.push_back(p);
    if (m_points.size() < 2)
        return;
    // Reached only with a second point, which gets past the test above once m_state is no longer
    // 1. The label then shows second height minus first.
    drawLine(false);
    m_label = addLabel(m_drawGroup.get(), p, heightLabel(heightDifference(m_points)));
}

void CMeasureHeight::finish()
{
    m_state = 0;
    m_points.clear();
    clearPoints(m_previewNode.get());
    forget();
}

// ---- straight and spatial distance

namespace {
// Null without a map node; the length and area functions then return 0.
const earth::SpatialReference* mapSrs()
{
    earth::MapNode* map = mapNode();
    return map ? map->getMapSRS() : nullptr;
}
} // namespace

CMeasureLine::CMeasureLine()
    : CMeasureLine({"555 p_CMeasureLine", "直线距离", "空间测量", "horizontalDistance.png", "measureline",
                    "measureline", "MEASURE", "直线距离量测，鼠标左键开始，右键结束"})
{
}

// Lets a derived tool bring its own names while sharing the drawing and labelling.
CMeasureLine::CMeasureLine(const ToolNames& names) : MeasureTool(names, F) {}

Style CMeasureLine::makeStyle() const
{
    return lineStyle(Color(0, 1, 0, 1), 3, false);
}

double CMeasureLine::length() const
{
    return straightLength(mapSrs(), m_points);
}

void CMeasureLine::label(const osg::Vec3d& at)
{
    // length() is virtual, so the spatial tool gets its chord length from this same code.
    m_label = addLabel(m_drawGroup.get(), at, distanceLabel(static_cast<float>(length())));
}

void CMeasureLine::addPoint(const osg::Vec3d& p)
{
    m_points.push_back(p);
    if (m_points.size() < 2)
        return;
    // Recorded before drawLine(), which creates the node; afterwards a new node could not be told
    // from an old one. The depth setting is thus applied once per line.
    const bool fresh = !m_lineNode;
    drawLine(rhumb());
    // The straight line is drawn over the terrain.
    if (fresh && m_lineNode && !rhumb())
        m_lineNode->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    label(p);
}

void CMeasureLine::finish()
{
    // Needs the points, so it runs before they are cleared. A line ended after one point gets
    // "0.000 米".
    if (!m_points.empty())
        label(m_points.back());
    m_state = 0;
    m_points.clear();
    clearPoints(m_previewNode.get());
    forget();
}

CMeasureSpaceLine::CMeasureSpaceLine()
    : CMeasureLine({"556 p_CMeasureSpaceLine", "空间距离", "空间测量", "spaceDistance.png", "measurespaceline",
                    "measurespaceline", "MEASURE", "空间距离量测，鼠标左键开始，右键结束"})
{
}

Style CMeasureSpaceLine::makeStyle() const
{
    // Has no altitude symbol, unlike the styles from lineStyle(), so it does not ask for draping
    // onto the terrain.
    Style style("");
    LineSymbol* line = style.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color(0, 1, 0, 1);
    line->stroke()->width() = 3;
    return style;
}

// Heights count here: the chord between two points one above the other is their height difference,
// where the straight distance would give 0.
double CMeasureSpaceLine::length() const
{
    return spaceLength(mapSrs(), m_points);
}

// ---- area

CMeasurePolygon::CMeasurePolygon()
    : MeasureTool({"559 p_CMeasurePolygon", "面积", "空间测量", "planeArea.png", "measurepoly", "measurepoly",
                   "MEASURE", "投影面积计算：鼠标左键开始绘制，右键结束"},
                  C)
{
}

Style CMeasurePolygon::makeStyle() const
{
    return lineStyle(Color(0, 1, 0, 0.8f), 1, false);
}

void CMeasurePolygon::setUp()
{
    MeasureTool::setUp();
    // forget() does not know this member, so it is reset here; otherwise new vertices would go
    // into the polygon of the previous activation.
    m_polygonNode = nullptr;
    m_polygonStyle = Style("");
    m_polygonStyle.getOrCreate<PolygonSymbol>()->fill()->color() = Color(1, 1, 0, 0.7f);
    AltitudeSymbol* altitude = m_polygonStyle.getOrCreate<AltitudeSymbol>();
    altitude->clamping() = AltitudeSymbol::CLAMP_NONE;
    altitude->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    altitude->verticalOffset() = 0.2;
    PointSymbol* point = m_polygonStyle.getOrCreate<PointSymbol>();
    point->fill()->color() = Color::Red;
    point->size() = 5;
}

void CMeasurePolygon::addPoint(const osg::Vec3d& p)
{
    m_points.push_back(p);
    if (!m_polygonNode)
        m_polygonNode = addFeatureNode(new earth::Symbology::Polygon(), m_polygonStyle, m_drawGroup.get());
    // Runs from the first click on, although an area needs three vertices.
    writePoints(m_polygonNode.get(), m_points);
    clearPoints(m_previewNode.get());
}

void CMeasurePolygon::movePoint(const osg::Vec3d& c)
{
    if (m_points.empty())
        return;
    if (!m_previewNode)
        m_previewNode = addFeatureNode(new LineString(), m_lineStyle, m_drawGroup.get());
    if (!m_previewNode)
        return;
    // The preview node survives finish(), so it is given the current style, which may have turned
    // red since the node was made.
    m_previewNode->setStyle(m_lineStyle);
    // From the first vertex through the pointer to the last one: the two edges that a click here
    // would add.
    writePoints(m_previewNode.get(), {m_points.front(), c, m_points.back()});
}

void CMeasurePolygon::finish()
{
    // The right click ends the polygon (also on the sky, without a vertex);
    // the rubber line is red from then until the next activation.
    m_lineStyle.getOrCreate<LineSymbol>()->stroke()->color() = Color(1, 0, 0, 1);
    if (m_previewNode)
        m_previewNode->setStyle(m_lineStyle);
    m_state = 0;
    // Reads the points before they are cleared below. With one or two vertices the label reads
    // "面积:0.000 平方米".
    if (!m_points.empty())
        m_label = addLabel(m_drawGroup.get(), m_points.back(), areaLabel(projectedArea(mapSrs(), m_points)));
    m_points.clear();
    clearPoints(m_previewNode.get());
    // Only the polygon node is let go: the finished area stays drawn and the next click starts a
    // new one, while the preview node is used again.
    m_polygonNode = nullptr;
}

// ---- clearing

MeasureRemove::MeasureRemove() : Gizmo("572 p_MeasureRemove")
{
    name = "清空";
    // "清空" stands on other plug-ins' buttons too: the tip says what this one clears
    toolTip = "清空测量：清除所有测量结果";
    commandType = "空间测量";
    icon = QIcon(":/Sketchpad/images/circle.png");
}

void MeasureRemove::Active()
{
    osgCmd("measureremove");
    setStatbarTip(QString::fromUtf8("测量结果清除：所有测量结果清除"));
    // OnMessage() compares with exactly this spelling, capital R included; the lower-case name
    // given to osgCmd() would not match.
    osgPush("measureRemove");
    emit isrun(false);
}

void MeasureRemove::Deactive()
{
    emit isrun(false);
}

void MeasureRemove::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    if (text != "measureRemove" || !map)
        return;
    // The index advances only past a child that stays. Removal moves the next child into slot i,
    // so two adjacent "MEASURE" groups at 0 and 1 are both removed at index 0. The name must match
    // the group name the tools pass in their ToolNames.
    for (unsigned i = 0; i < map->getNumChildren();) {
        if (map->getChild(i)->getName() == "MEASURE")
            map->removeChild(i);
        else
            ++i;
    }
}

} // namespace sketchpad
