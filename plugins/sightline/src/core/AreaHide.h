// Hiding buildings by area: the ring test, the walk that finds the
// buildings (paged level-of-detail nodes) under a group, the process-wide
// group that keeps every building an area hide hid, and the reading of a
// vertex list "x1,y1,x2,y2,...".
#pragma once

#include <osg/Array>
#include <osg/Group>
#include <osg/NodeVisitor>
#include <osg/PagedLOD>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace sightline {

// True when P (x, y) lies in the ring of the vertices (x, y); a point on a
// vertex or on a slanted edge is inside. Exact comparisons.
bool pointInPolygon(const osg::Vec3d& p, const osg::Vec3dArray& ring);

// Collects the paged nodes below a node in visit order, not descending into
// them; switched-off subtrees are not entered.
class FindBuilding : public osg::NodeVisitor
{
public:
    FindBuilding();
    void apply(osg::PagedLOD& node) override;
    std::vector<osg::ref_ptr<osg::PagedLOD>> buildings() const { return m_found; }

private:
    std::vector<osg::ref_ptr<osg::PagedLOD>> m_found;
};

// The group that keeps the buildings an area hide hid (never in the scene).
osg::ref_ptr<osg::Group>& hiddenBuildingGroup();

// Hides (mask 0, kept in hiddenBuildingGroup) every building below the
// group whose own bounding-box centre lies in the polygon; fewer than three
// vertices hide nothing. Returns the count hidden.
int hideBuildingsInPolygon(osg::Group* buildingGroup, const osg::Vec3dArray& polygon);

// The vertices (x, y, 0) of "x1,y1,x2,y2,..." (atof per item, so letters
// count 0); an odd last number is dropped.
std::vector<osg::Vec3d> readVertices(const std::string& payload);

} // namespace sightline
