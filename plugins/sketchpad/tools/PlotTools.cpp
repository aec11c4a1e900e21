/*
 * Turns clicks and pointer moves into a figure on a feature node. A click is stored, and once
 * enough distinct points exist the subclass's draw gets the node from ensureNode and writes the
 * computed shape into it. A move goes through the same draw on a copy with the pointer appended,
 * so the stored clicks stay as they were; the double arrow previews in its own way. Clearing the
 * points and m_currentNode ends a figure, and the next draw creates a new node.
 */
#include "PlotTools.h"

#include "PlotShapes.h"

#include <earth/Geometry.h>

namespace sketchpad {

using namespace earth::Symbology;

namespace {
const char* kAreaTip = "多边形：鼠标左键开始绘制，右键结束";

Style searchStyle()
{
    Style style = lineStyle(Color(1, 1, 0, 0.9f), 2, true, 10);
    // Pixel units keep the line equally thick at every zoom.
    style.get<LineSymbol>()->stroke()->widthUnits() = earth::Units::PIXELS;
    RenderSymbol* render = style.getOrCreate<RenderSymbol>();
    render->lighting() = false;
    // The depth offset keeps the lines from flickering against a surface they lie on.
    render->depthOffset()->enabled() = true;
    render->depthOffset()->automatic() = true;
    return style;
}
} // namespace

PlotTool::PlotTool(const ToolNames& names, const Style& style, size_t minimum, bool completes, bool roundPoints)
    : DrawTool(names, C, false), m_activeStyle(style), m_minimum(minimum), m_completes(completes),
      m_roundPoints(roundPoints)
{
}

Geometry* PlotTool::newGeometry()
{
    return new Polygon();
}

void PlotTool::ensureNode()
{
    // The node is created at the first draw with m_style as it is then, so a figure that never
    // reaches its minimum creates none.
    if (!m_currentNode)
        m_currentNode = addFeatureNode(newGeometry(), m_style, m_drawGroup.get());
}

void PlotTool::addPoint(const osg::Vec3d& mapPoint)
{
    // Passing through Vec2f drops the point to single precision before it is stored.
    m_controlPoints.push_back(m_roundPoints ? osg::Vec2d(osg::Vec2f(mapPoint.x(), mapPoint.y()))
                                            : osg::Vec2d(mapPoint.x(), mapPoint.y()));
    // Repeats stay in m_controlPoints and are dropped only from this copy, so clicking the same
    // spot twice does not advance the figure.
    const Points2 distinct = withoutRepeats(m_controlPoints);
    if (distinct.size() < m_minimum)
        return;
    draw(distinct);
    if (m_completes) {
        // The next click starts a new figure, and with no stored points later moves are ignored.
        m_controlPoints.clear();
        m_currentNode = nullptr;
    }
}

void PlotTool::movePoint(const osg::Vec3d& mapPoint)
{
    if (m_controlPoints.empty())
        return;
    Points2 copy = m_controlPoints;
    copy.emplace_back(mapPoint.x(), mapPoint.y());
    const Points2 distinct = withoutRepeats(copy);
    if (distinct.size() < m_minimum)
        return;
    // draw overwrites m_outlinePoints; restoring it keeps the outline of the clicked points, not
    // that of the preview.
    const Points2 kept = m_outlinePoints;
    draw(distinct);
    m_outlinePoints = kept;
}

void PlotTool::finish()
{
    m_state = 0;
    reset();
}

void PlotTool::reset()
{
    m_controlPoints.clear();
    m_currentNode = nullptr;
}

// Two points already draw the arrow; since a click does not complete it, further clicks add bends
// until finish or reset.
DrawStraightArrow::DrawStraightArrow()
    : PlotTool({"562 p_DRAWSTRAIGHTARROW", "直箭形", "绘制", "straightArrow.png", "直箭形", "drawstraightarrow", "DRAW",
                kAreaTip},
               areaStyle(0.55f, 2), 2, false, false)
{
}

void DrawStraightArrow::draw(const Points2& p)
{
    ensureNode();
    m_outlinePoints = straightArrowOutline(p, headRatio);
    writeOutline(m_currentNode.get(), m_outlinePoints);
}

DrawDiagonalArrow::DrawDiagonalArrow()
    : PlotTool({"563 p_DRAWDIAGONALARROW", "斜箭形", "绘制", "diagonalArrow.png", "斜箭形", "drawdiagonalarrow", "DRAW",
                kAreaTip},
               areaStyle(0.55f, 1), 2, false, true)
{
}

void DrawDiagonalArrow::draw(const Points2& p)
{
    ensureNode();
    m_outlinePoints = diagonalArrowOutline(p, headRatio);
    writeOutline(m_currentNode.get(), m_outlinePoints);
}

DrawDoubleArrow::DrawDoubleArrow()
    : PlotTool({"561 p_DRAWDOUBLEARROW", "双箭形", "绘制", "doubleArrow.png", "双箭形", "drawdoublearrow", "DRAW",
                kAreaTip},
               areaStyle(0.55f, 1), 4, false, true)
{
}

void DrawDoubleArrow::addPoint(const osg::Vec3d& mapPoint)
{
    // The four points stay after the figure is drawn, so the next click has to clear them.
    // m_currentNode is kept: without a finish or reset in between, the new figure goes into the
    // same node.
    if (m_controlPoints.size() >= 4)
        m_controlPoints.clear();
    PlotTool::addPoint(mapPoint);
}

void DrawDoubleArrow::movePoint(const osg::Vec3d& mapPoint)
{
    // With four points stored the figure is settled, and moves must not redraw it.
    if (m_controlPoints.empty() || m_controlPoints.size() >= 4)
        return;
    Points2 copy = m_controlPoints;
    copy.emplace_back(mapPoint.x(), mapPoint.y());
    if (copy.size() < 4) {
        // The segment or triangle so far.
        ensureNode();
        // Written directly and not through draw, which accepts four points only; m_outlinePoints
        // is left alone.
        writeOutline(m_currentNode.get(), copy);
    } else if (withoutRepeats(copy).size() == 4) {
        ensureNode();
        writeOutline(m_currentNode.get(), doubleArrowOutline(copy));
    }
}

void DrawDoubleArrow::draw(const Points2& p)
{
    if (p.size() != 4)
        return;
    ensureNode();
    m_outlinePoints = doubleArrowOutline(p);
    // The node may be reused from an earlier figure, so the current style is applied again.
    m_currentNode->setStyle(m_style);
    writeOutline(m_currentNode.get(), m_outlinePoints);
}

DrawGatherPlace::DrawGatherPlace()
    : PlotTool({"563 p_DRAWGATHERPLACE", "聚集区", "绘制", "gatheringPlace.png", "聚集区", "drawgatheringplace", "DRAW",
                kAreaTip},
               areaStyle(0.65f, 1), 2, true, false)
{
}

void DrawGatherPlace::draw(const Points2& p)
{
    ensureNode();
    m_outlinePoints = gatherOutline(p);
    writeOutline(m_currentNode.get(), m_outlinePoints);
}

// The third distinct click completes the lune, so draw gets exactly the three points luneOutline
// reads.
DrawGeolune::DrawGeolune()
    : PlotTool({"563 p_DRAWGEOLUNE", "弓形", "绘制", "lune.png", "弓形", "drawgeolune", "DRAW",
                "弓形：鼠标左键开始绘制，右键结束"},
               areaStyle(0.75f, 1), 3, true, false)
{
}

void DrawGeolune::draw(const Points2& p)
{
    ensureNode();
    m_outlinePoints = luneOutline(p);
    writeOutline(m_currentNode.get(), m_outlinePoints);
}

ParallelSearch::ParallelSearch()
    : PlotTool({"564 p_CMD_PARALLELSEARCH", "平行搜索区", "绘制", "paralleSearch.png", "平行搜索区",
                "drawparallesearch", "DRAW", "平行搜索区：鼠标左键开始绘制，右键结束"},
               searchStyle(), 2, false, false)
{
}

Geometry* ParallelSearch::newGeometry()
{
    // The track and its barbs are separate lines, which one polygon could not hold.
    return new MultiGeometry();
}

void ParallelSearch::draw(const Points2& p)
{
    ensureNode();
    // parallelTrack returns no lines for two points, which only set the direction; the third
    // distinct point brings the first track.
    writeLines(m_currentNode.get(), parallelTrack(p));
}

// The second distinct click completes the figure: the first point is the centre, the second sets
// radius and heading.
SectorSearch::SectorSearch()
    : PlotTool({"565 p_CMD_SECTORSEARCH", "扇形搜索区", "绘制", "SectorSearch.png", "扇形搜索区", "drawsectorsearch",
                "DRAW", "扇形搜索区：鼠标左键开始绘制，右键结束"},
               searchStyle(), 2, true, false)
{
}

Geometry* SectorSearch::newGeometry()
{
    return new MultiGeometry();
}

void SectorSearch::draw(const Points2& p)
{
    ensureNode();
    writeLines(m_currentNode.get(), sectorTrack(p));
}

} // namespace sketchpad
