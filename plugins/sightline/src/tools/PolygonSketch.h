// The polygon that the cut-and-fill and flood tools draw on the globe while
// the user clicks its vertices: a rubber-band line from the first vertex,
// then the polygon through the vertices (and the pointer), both draped on
// the terrain in the tool's styles, each in a group of its own under the
// map node.
#pragma once

#include <earth/Style.h>

#include <osg/Group>
#include <osg/Vec3d>

#include <vector>

namespace sightline {

class PolygonSketch
{
public:
    // Makes the two groups and hangs them under the map node.
    void attach(const earth::Symbology::Style& polygonStyle, const earth::Symbology::Style& lineStyle);
    // Takes both groups off the map node.
    void detachGroups();
    // World points.
    void drawLine(const osg::Vec3d& a, const osg::Vec3d& b);
    void drawPolygon(const std::vector<osg::Vec3d>& points);
    // Removes what is drawn (the groups stay).
    void clear();

    osg::Group* polygonGroup() const { return m_polygonGroup.get(); }

private:
    static void removeSingle(osg::Group* group);
    earth::Symbology::Style m_polygonStyle, m_lineStyle;
    osg::ref_ptr<osg::Group> m_polygonGroup, m_lineGroup;
};

} // namespace sightline
