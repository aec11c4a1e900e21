/*
 * Finds the cloud points that lie above clearance surfaces and flags them in their node files.
 * SurfaceHeightField sorts the surface triangles into a plan grid once, then answers height
 * queries from a single cell. extractOverLimitPoints walks the octree depth first, prunes branches
 * whose box cannot reach a surface, and converts the points of the remaining nodes to the runway
 * frame for comparison. Collected points keep their stored coordinates; the frame coordinates
 * serve only the tests.
 */
#include "OverLimit.h"

#include "RunwayFrame.h"

#include <earth/SpatialReference.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

namespace gizmo {

SurfaceHeightField::SurfaceHeightField(const std::vector<SurfaceMesh>& meshes)
{
    const double big = std::numeric_limits<double>::max();
    m_x0 = m_y0 = m_lowest = big;
    m_x1 = m_y1 = -big;
    for (std::size_t m = 0; m < meshes.size(); ++m)
        for (const auto& t : meshes[m].triangles) {
            Tri tri{meshes[m].frame[std::size_t(t[0])], meshes[m].frame[std::size_t(t[1])],
                    meshes[m].frame[std::size_t(t[2])], int(m)};
            for (Vec3* v : {&tri.a, &tri.b, &tri.c}) {
                // The lift comes off before the bounds are taken, so lowest() and heightAt() both
                // speak of the reduced height.
                v->z -= kSurfaceLift;
                m_x0 = std::min(m_x0, v->x);
                m_y0 = std::min(m_y0, v->y);
                m_x1 = std::max(m_x1, v->x);
                m_y1 = std::max(m_y1, v->y);
                m_lowest = std::min(m_lowest, v->z);
            }
            m_tris.push_back(tri);
        }
    if (m_tris.empty())
        return;
    // At most about 257 cells a side, and none smaller than 1. An extent of 5120 gives cells of 20
    // and 257 columns; the extra column takes the vertices lying exactly on the maximum.
    m_cell = std::max(1.0, std::max(m_x1 - m_x0, m_y1 - m_y0) / 256.0);
    m_nx = int((m_x1 - m_x0) / m_cell) + 1;
    m_ny = int((m_y1 - m_y0) / m_cell) + 1;
    m_cells.resize(std::size_t(m_nx) * std::size_t(m_ny));
    // Each triangle is entered in every cell its plan bounding box touches, which is why heightAt
    // needs to look at one cell only.
    for (std::size_t i = 0; i < m_tris.size(); ++i) {
        const Tri& t = m_tris[i];
        const int cx0 = int((std::min({t.a.x, t.b.x, t.c.x}) - m_x0) / m_cell);
        const int cx1 = int((std::max({t.a.x, t.b.x, t.c.x}) - m_x0) / m_cell);
        const int cy0 = int((std::min({t.a.y, t.b.y, t.c.y}) - m_y0) / m_cell);
        const int cy1 = int((std::max({t.a.y, t.b.y, t.c.y}) - m_y0) / m_cell);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                m_cells[std::size_t(cy) * std::size_t(m_nx) + std::size_t(cx)].push_back(int(i));
    }
}

bool SurfaceHeightField::overlaps(double x0, double y0, double x1, double y1) const
{
    // Tests against the bounds of all triangles together, so true does not promise a surface over
    // the rectangle.
    return !m_tris.empty() && x1 >= m_x0 && x0 <= m_x1 && y1 >= m_y0 && y0 <= m_y1;
}

bool SurfaceHeightField::heightAt(double x, double y, double& z, int& mesh) const
{
    if (m_tris.empty() || x < m_x0 || x > m_x1 || y < m_y0 || y > m_y1)
        return false;
    const int cx = std::min(m_nx - 1, int((x - m_x0) / m_cell));
    const int cy = std::min(m_ny - 1, int((y - m_y0) / m_cell));
    bool found = false;
    for (int i : m_cells[std::size_t(cy) * std::size_t(m_nx) + std::size_t(cx)]) {
        const Tri& t = m_tris[std::size_t(i)];
        // Twice the signed plan area; zero means the triangle is seen edge on and has no single
        // height at a point.
        const double det = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y);
        if (det == 0)
            continue;
        // s and u are the weights of b and c. For a (0, 0), b (10, 0), c (0, 10) and the point (2,
        // 3), det is 100, s is 0.2 and u is 0.3; their sum of 0.5 puts the point inside. The small
        // tolerance keeps points on a shared edge from falling between two triangles.
        const double s = ((x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (y - t.a.y)) / det;
        const double u = ((t.b.x - t.a.x) * (y - t.a.y) - (x - t.a.x) * (t.b.y - t.a.y)) / det;
        const double eps = 1e-9;
        if (s < -eps || u < -eps || s + u > 1 + eps)
            continue;
        const double h = t.a.z + s * (t.b.z - t.a.z) + u * (t.c.z - t.a.z);
        if (!found || h < z) {
            z = h;
            mesh = t.mesh;
            found = true;
        }
    }
    return found;
}

OverLimitResult extractOverLimitPoints(Potree::OctreeStore& store, const RunwayFrame& frame,
                                       const std::vector<SurfaceMesh>& meshes, const CloudPlacement& cloud,
                                       uint32_t flagValue, const std::atomic<bool>& cancel,
                                       std::atomic<int>& progress,
                                       const std::function<void(const Potree::OctreeNode&)>& nodeDone)
{
    OverLimitResult result;
    const double big = std::numeric_limits<double>::max();
    result.lowest.position.z = big;
    result.highest.position.z = -big;
    if (!store.root() || !cloud.system.valid() || !frame.localSystem()) {
        result.error = "点云或跑道坐标系无效";
        return result;
    }
    const SurfaceHeightField field(meshes);
    const earth::SpatialReference* local = frame.localSystem();
    const Potree::Vector3& o = cloud.offset;
    int64_t processed = 0;
    const int64_t total = store.pointCount();

    // Converts in place and in a fixed order: offset first, since only then are the coordinates in
    // the cloud's system, then the runway's local system, then the frame.
    auto toFrame = [&](std::vector<osg::Vec3d>& pts) {
        for (osg::Vec3d& p : pts)
            p += osg::Vec3d(o.x, o.y, o.z);
        if (!cloud.system->transform(pts, local))
            return false;
        for (osg::Vec3d& p : pts) {
            const Vec3 f = frame.localToFrame({p.x(), p.y(), p.z()});
            p.set(f.x, f.y, f.z);
        }
        return true;
    };

    // Returns false to stop the whole walk, on cancel or error, and true to go on. A std::function
    // is used because the lambda calls itself.
    std::function<bool(Potree::OctreeNode&)> visit = [&](Potree::OctreeNode& node) {
        if (cancel.load())
            return false;
        // The node's box in the frame: skipped when it lies wholly below the
        // lowest surface or beside all of them (1 m spare for the bending of
        // the box between systems).
        std::vector<osg::Vec3d> corners;
        // All eight corners are needed, because an axis-aligned box may be turned by the
        // conversion. If they cannot be converted, the node is read rather than skipped.
        for (int i = 0; i < 8; ++i)
            corners.emplace_back(i & 4 ? node.box.max.x : node.box.min.x, i & 2 ? node.box.max.y : node.box.min.y,
                                 i & 1 ? node.box.max.z : node.box.min.z);
        if (toFrame(corners)) {
            double x0 = big, y0 = big, x1 = -big, y1 = -big, z1 = -big;
            for (const osg::Vec3d& c : corners) {
                x0 = std::min(x0, c.x());
                y0 = std::min(y0, c.y());
                x1 = std::max(x1, c.x());
                y1 = std::max(y1, c.y());
                z1 = std::max(z1, c.z());
            }
            // Returning here leaves out the children too, so a child's box must lie within its
            // parent's. Without any triangles this skips the root and the result stays empty.
            if (z1 + 1.0 < field.lowest() || !field.overlaps(x0 - 1, y0 - 1, x1 + 1, y1 + 1))
                return true;
        }
        Potree::OSGPointReader reader(node.filePath(), node.box, store.attributes());
        std::vector<Potree::Point> points;
        while (reader.advance())
            points.push_back(reader.current());
        std::vector<osg::Vec3d> inFrame;
        for (const Potree::Point& p : points)
            inFrame.emplace_back(p.position.x, p.position.y, p.position.z);
        if (!points.empty() && !toFrame(inFrame)) {
            result.error = "点云坐标无法换算到跑道坐标系";
            return false;
        }
        std::vector<int64_t> found;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const Potree::Point& p = points[k];
            ++processed;
            if (total > 0)
                progress.store(int(processed * 100.0 / double(total)), std::memory_order_relaxed);
            // Compared by stored height, not frame height, and before the surface test, so points
            // beside the surfaces count as well.
            if (p.position.z < result.lowest.position.z)
                result.lowest = p;
            if (p.position.z > result.highest.position.z)
                result.highest = p;
            double h = 0;
            int mesh = -1;
            const osg::Vec3d& f = inFrame[k];
            // A point exactly on the surface is not over it, and the negated comparison also drops
            // a height that is NaN.
            if (!field.heightAt(f.x(), f.y(), h, mesh) || !(f.z() > h))
                continue;
            Potree::Point over = p;
            over.flags = flagValue;
            Potree::Point surface;
            // Lowers the stored height by the excess measured in the frame: stored 52, frame 12.5
            // and surface 10 give 49.5.
            surface.position = {p.position.x, p.position.y, p.position.z - (f.z() - h)};
            result.points.push_back(over);
            // The three result lists grow together, so one index refers to the same point in each.
            result.surfacePoints.push_back(surface);
            result.surfaceNames.push_back(meshes[std::size_t(mesh)].name);
            found.push_back(int64_t(k));
        }
        if (!reader.writeFlags(found, flagValue)) {
            result.error = "无法写入点云节点文件 " + node.filePath();
            return false;
        }
        reader.finish();
        if (nodeDone)
            nodeDone(node);
        for (auto& c : node.children)
            if (c && !visit(*c))
                return false;
        return true;
    };
    // A false without an error text can only come from the cancel check. Points collected and
    // flags written up to then remain.
    if (!visit(*store.root()) && result.error.empty())
        result.cancelled = true;
    return result;
}

} // namespace gizmo
