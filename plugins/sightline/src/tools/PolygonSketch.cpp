/*
 * Shows at most one line and one polygon by removing the old feature before adding the next.
 * attach must come first: before it, and after detachGroups, the draw calls return without effect.
 * World points are converted to geographic ones as each feature is built.
 */
#include "PolygonSketch.h"

#include "ToolSupport.h"

#include <earth/FeatureNode.h>
#include <earth/Geometry.h>

namespace sightline {

void PolygonSketch::attach(const earth::Symbology::Style& polygonStyle, const earth::Symbology::Style& lineStyle)
{
    // A repeated attach would otherwise lose its pointers to the earlier groups while they still
    // hang under the map node.
    detachGroups();
    m_polygonStyle = polygonStyle;
    m_lineStyle = lineStyle;
    m_polygonGroup = new osg::Group;
    m_lineGroup = new osg::Group;
    attachToMap(m_polygonGroup.get());
    attachToMap(m_lineGroup.get());
}

void PolygonSketch::detachGroups()
{
    detach(m_polygonGroup.get());
    detach(m_lineGroup.get());
    m_polygonGroup = nullptr;
    m_lineGroup = nullptr;
}

void PolygonSketch::removeSingle(osg::Group* group)
{
    if (group && group->getNumChildren() == 1)
        group->removeChildren(0, 1);
}

void PolygonSketch::drawLine(const osg::Vec3d& a, const osg::Vec3d& b)
{
    if (!m_lineGroup.valid())
        return;
    removeSingle(m_lineGroup.get());
    osg::ref_ptr<earth::Symbology::LineString> line = new earth::Symbology::LineString;
    line->push_back(worldToGeo(a));
    line->push_back(worldToGeo(b));
    m_lineGroup->addChild(makeFeature(line.get(), m_lineStyle).get());
}

void PolygonSketch::drawPolygon(const std::vector<osg::Vec3d>& points)
{
    if (!m_polygonGroup.valid())
        return;
    // The polygon replaces the rubber-band line, so both groups are emptied.
    removeSingle(m_lineGroup.get());
    removeSingle(m_polygonGroup.get());
    osg::ref_ptr<earth::Symbology::Polygon> polygon = new earth::Symbology::Polygon;
    for (const osg::Vec3d& p : points)
        polygon->push_back(worldToGeo(p));
    m_polygonGroup->addChild(makeFeature(polygon.get(), m_polygonStyle).get());
}

void PolygonSketch::clear()
{
    removeSingle(m_polygonGroup.get());
    removeSingle(m_lineGroup.get());
}

} // namespace sightline
