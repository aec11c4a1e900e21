// Over-limit extraction: every point of an octree cloud is compared with
// the clearance surfaces in the runway frame, where both heights are taken
// in the one reference (height above end A in the runway's system). Points
// above a surface are collected and their flags set in the node files.
#pragma once

#include "OctreeStore.h"
#include "SurfaceMesh.h"

#include <osg/ref_ptr>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace earth {
class SpatialReference;
}

namespace gizmo {

class RunwayFrame;

// The lowest surface over a point of the frame's plane.
class SurfaceHeightField
{
public:
    explicit SurfaceHeightField(const std::vector<SurfaceMesh>& meshes);
    // False when no surface lies over (x, y).
    bool heightAt(double x, double y, double& z, int& mesh) const;
    double lowest() const { return m_lowest; }
    bool overlaps(double x0, double y0, double x1, double y1) const;

private:
    struct Tri
    {
        Vec3 a, b, c;
        int mesh;
    };
    std::vector<Tri> m_tris;
    std::vector<std::vector<int>> m_cells;
    double m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0, m_cell = 1, m_lowest = 0;
    int m_nx = 0, m_ny = 0;
};

// Where a cloud lies: its points plus the offset are in `system`.
struct CloudPlacement
{
    Potree::Vector3 offset;
    osg::ref_ptr<const earth::SpatialReference> system;
};

struct OverLimitResult
{
    std::vector<Potree::Point> points;          // as stored, flags = the flag value
    std::vector<Potree::Point> surfacePoints;   // the surface under each, in the cloud's frame
    std::vector<std::string> surfaceNames;      // the surface of each
    Potree::Point lowest, highest;              // of every point read
    bool cancelled = false;
    std::string error;                          // a node file could not be patched
};

// Walks the store; `cancel` is looked at between nodes, so a node's file is
// either left alone or has all its over-limit points flagged. `progress`
// gets the percentage of points read; `nodeDone` is called after each node
// read.
OverLimitResult extractOverLimitPoints(Potree::OctreeStore& store, const RunwayFrame& frame,
                                       const std::vector<SurfaceMesh>& meshes, const CloudPlacement& cloud,
                                       uint32_t flagValue, const std::atomic<bool>& cancel,
                                       std::atomic<int>& progress,
                                       const std::function<void(const Potree::OctreeNode&)>& nodeDone = {});

} // namespace gizmo
