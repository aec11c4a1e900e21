#include "MeasureTools.h"

#include "MeasureMath.h"

#include <earth/Geometry.h>
#include <earth/Map.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

namespace sketchpad {

using namespace earth::Symbology;

MeasureTool::MeasureTool(const ToolNames& names, RightClick variant) : DrawTool(names, variant, true) {}

void MeasureTool::setUp()
{
    forget();
    m_points.clear();
    m_lineStyle = makeStyle();
}

void MeasureTool::forget()
{
    m_lineNode = m_previewNode = nullptr;
}

void MeasureTool::drawLine(bool rhumb)
{
    if (!m_lineNode) {
        m_lineNode = addFeatureNode(new LineString(), m_lineStyle, m_drawGroup.get());
        if (m_lineNode && rhumb)
            m_lineNode->getFeature()->geoInterp() = earth::GEOINTERP_RHUMB_LINE;
    }
    writePoints(m_lineNode.get(), m_points);
    clearPoints(m_previewNode.get());
}

void MeasureTool::movePoint(const osg::Vec3d& p)
{
    if (m_points.empty())
        return;
    if (!m_previewNode)
        m_previewNode = addFeatureNode(new LineString(), m_lineStyle, m_drawGroup.get());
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
    if (m_points.size() == 2)
        drawLine(false);
}

double CMeasureAngle::computeAngle()
{
    earth::MapNode* map = mapNode();
    if (m_points.size() != 3 || !map)
        return 0;
    const earth::SpatialReference* srs = map->getMap()->getSRS();
    osg::Vec3d world[3];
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
    return lineStyle(Color(0, 1, 0, 1), 1, true, 20);
}

void CMeasureGroundLine::addPoint(const osg::Vec3d& p)
{
    m_points.push_back(p);
    if (m_points.size() < 2)
        return;
    drawLine(true);
    m_label = addLabel(m_drawGroup.get(), p, distanceLabel(static_cast<float>(groundPathLength(m_points))));
}

void CMeasureGroundLine::finish()
{
    m_state = 0;
    m_points.clear();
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

} // namespace sketchpad
