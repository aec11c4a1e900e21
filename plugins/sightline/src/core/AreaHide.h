// Hiding buildings by area: the ring test, the walk that finds the
// buildings (paged level-of-detail nodes) under a group, the process-wide
// group that keeps every building an area hide hid, and the reading of a
// vertex list "x1,y1,x2,y2,...".
#pragma once

#include <osg/Array>
#include <osg/Group>
#include <osg/Matrixd>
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
// them; switched-off subtrees are not entered. Each comes with the matrix
// of the transforms between the visited node and it (its local frame to the
// frame of the node the walk started at).
class FindBuilding : public osg::NodeVisitor
{
public:
    FindBuilding();
    void apply(osg::PagedLOD& node) override;
    std::vector<osg::ref_ptr<osg::PagedLOD>> buildings() const { return m_found; }
    const std::vector<osg::Matrixd>& toStart() const { return m_toStart; }

private:
    std::vector<osg::ref_ptr<osg::PagedLOD>> m_found;
    std::vector<osg::Matrixd> m_toStart;
};

// The group that keeps the buildings an area hide hid (never in the scene).
osg::ref_ptr<osg::Group>& hiddenBuildingGroup();

// Hides (mask 0, kept in hiddenBuildingGroup) every building below the
// group whose bounding-box centre lies in the polygon; fewer than three
// vertices hide nothing. Returns the count hidden. The polygon is in the
// world frame (where picks are); a building's centre, computed in its own
// frame, is carried there through the transforms above it (models stand
// under their placing transforms). `frame` takes world points into the
// frame whose x and y are compared (both the centres and the vertices);
// the identity compares world x and y.
int hideBuildingsInPolygon(osg::Group* buildingGroup, const osg::Vec3dArray& polygon,
                           const osg::Matrixd& frame = osg::Matrixd());

// On a geocentric globe: world to the level frame at a world point (x east,
// y north, z up), in which a building's height no longer shifts its x and y
// as it does in the world's own x and y.
osg::Matrixd levelFrameAt(const osg::Vec3d& worldPoint);

// The vertices (x, y, 0) of "x1,y1,x2,y2,..." (atof per item, so letters
// count 0); an odd last number is dropped.
std::vector<osg::Vec3d> readVertices(const std::string& payload);

} // namespace sightline
