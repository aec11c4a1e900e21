/*
 * Hides the buildings that stand inside a drawn polygon. A visitor collects the paged nodes with
 * their matrices, the polygon's vertices and the buildings' centres are brought into one frame,
 * and a crossing count on x and y decides which centres lie inside. A hidden building gets node
 * mask 0 and a reference in a process-wide group, so a later walk passes it by and does not count
 * it again.
 */
#include "AreaHide.h"

#include <scenehub/CommandHandler.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/CoordinateSystemNode>
#include <osg/Transform>

#include <cstdlib>

namespace sightline {

bool pointInPolygon(const osg::Vec3d& p, const osg::Vec3dArray& ring)
{
    const size_t n = ring.size();
    for (const osg::Vec3d& v : ring)
        if (v.x() == p.x() && v.y() == p.y())
            return true;
    bool inside = false;
    // With an empty ring j wraps round, but the body does not run and the result is false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const osg::Vec3d& vi = ring[i];
        const osg::Vec3d& vj = ring[j];
        const bool between = (vi.y() < p.y() && p.y() < vj.y()) || (vj.y() < p.y() && p.y() < vi.y());
        if (!between)
            continue;
        // The edge's x at the point's height; the strict test above keeps the divisor off zero.
        // For the edge (0,0) to (4,4) and the point (0,1), x is 1, which lies to the right, so
        // inside flips.
        const double x = (p.y() - vi.y()) * (vj.x() - vi.x()) / (vj.y() - vi.y()) + vi.x();
        if (x == p.x())
            return true;
        if (x > p.x())
            inside = !inside;
    }
    return inside;
}

FindBuilding::FindBuilding() : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN) {}

void FindBuilding::apply(osg::PagedLOD& node)
{
    m_found.push_back(&node);
    m_toStart.push_back(osg::computeLocalToWorld(getNodePath()));
}

osg::ref_ptr<osg::Group>& hiddenBuildingGroup()
{
    static osg::ref_ptr<osg::Group> group = new osg::Group;
    return group;
}

int hideBuildingsInPolygon(osg::Group* buildingGroup, const osg::Vec3dArray& worldPolygon, const osg::Matrixd& frame)
{
    if (!buildingGroup)
        return 0;
    FindBuilding finder;
    buildingGroup->accept(finder);
    if (worldPolygon.size() < 3)
        return 0;
    osg::ref_ptr<osg::Vec3dArray> compared = new osg::Vec3dArray(worldPolygon.size());
    for (size_t i = 0; i < worldPolygon.size(); ++i)
        (*compared)[i] = worldPolygon[i] * frame;
    const osg::Vec3dArray& polygon = *compared;
    // There is one matrix per parent path; the first is taken.
    const osg::MatrixList groupToWorld = buildingGroup->getWorldMatrices();
    const osg::Matrixd above = groupToWorld.empty() ? osg::Matrixd() : groupToWorld.front();
    const std::vector<osg::ref_ptr<osg::PagedLOD>> buildings = finder.buildings();
    int hidden = 0;
    for (size_t i = 0; i < buildings.size(); ++i) {
        const osg::ref_ptr<osg::PagedLOD>& building = buildings[i];
        osg::ComputeBoundsVisitor bounds(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
        building->accept(bounds);
        const osg::BoundingBox& box = bounds.getBoundingBox();
        // A building without valid bounds is judged by its own origin.
        const osg::Vec3d local = box.valid() ? osg::Vec3d((box._min + box._max) * 0.5f) : osg::Vec3d();
        // OSG multiplies row vectors, so the chain applies from left to right.
        const osg::Vec3d centre = local * finder.toStart()[i] * above * frame;
        if (pointInPolygon(centre, polygon)) {
            hiddenBuildingGroup()->addChild(building.get());
            building->setNodeMask(0);
            ++hidden;
        }
    }
    return hidden;
}

osg::Matrixd levelFrameAt(const osg::Vec3d& worldPoint)
{
    osg::Matrixd levelToWorld;
    osg::EllipsoidModel().computeLocalToWorldTransformFromXYZ(worldPoint.x(), worldPoint.y(), worldPoint.z(),
                                                               levelToWorld);
    return osg::Matrixd::inverse(levelToWorld);
}

std::vector<osg::Vec3d> readVertices(const std::string& payload)
{
    const std::vector<std::string> items = Scenehub::splitStr(payload, ",");
    std::vector<osg::Vec3d> out;
    // The bound i + 1 guards an empty list as well: "1,2,3" gives the single vertex (1, 2, 0).
    for (size_t i = 0; i + 1 < items.size(); i += 2)
        out.emplace_back(std::atof(items[i].c_str()), std::atof(items[i + 1].c_str()), 0.0);
    return out;
}

} // namespace sightline
