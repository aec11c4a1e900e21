/*
 * Converts surface rings to indexed triangles in two coordinate sets, runway frame and model. Each
 * ring is cleaned, triangulated by x and y only, and then lifted and converted vertex by vertex
 * through RunwayFrame, which must be set up beforehand. meshClearanceModel repeats this for a
 * whole model and hands back either every mesh or none.
 */
#include "SurfaceMesh.h"

#include "RunwayFrame.h"

#include <triangulate/OutlineCleaning.h>
#include <triangulate/Triangulation.h>

namespace gizmo {

namespace {
// Gives a Vec3 accessor calls and carries the height along while the outline is cleaned.
struct RingPoint
{
    Vec3 v;
    double x() const { return v.x; }
    double y() const { return v.y; }
    double z() const { return v.z; }
};
} // namespace

bool meshSurfaceRing(const SurfaceRing& ring, const RunwayFrame& frame, SurfaceMesh& mesh, std::string& error)
{
    mesh = SurfaceMesh();
    mesh.kind = ring.kind;
    mesh.name = ring.name;
    mesh.colour = ring.colour;
    std::vector<RingPoint> points;
    std::vector<int> segments;
    const int n = int(ring.points.size());
    for (int i = 0; i < n; ++i) {
        points.push_back({ring.points[std::size_t(i)]});
        segments.push_back(i);
        // The modulo closes the ring: four points give 0-1, 1-2, 2-3 and 3-0.
        segments.push_back((i + 1) % n);
    }
    // Points and segments are read again only after this call, so the triangulation and the mesh
    // vertices share one numbering.
    if (!triangulate::cleanOutline(points, segments)) {
        error = ring.name + "：轮廓点不是有限数";
        return false;
    }
    std::vector<triangulate::Point> plane;
    for (const RingPoint& p : points)
        plane.push_back({p.v.x, p.v.y});
    std::vector<triangulate::Segment> pairs;
    for (std::size_t i = 0; i + 1 < segments.size(); i += 2)
        pairs.push_back({segments[i], segments[i + 1]});
    const triangulate::Result result = triangulate::triangulateGraph(plane, pairs);
    if (!result.ok()) {
        error = ring.name + "：三角化失败（" + result.message + "）";
        return false;
    }
    // Vertices are appended in the order given to the triangulator, so its indices fit both frame
    // and model.
    for (const RingPoint& p : points) {
        const Vec3 lifted{p.v.x, p.v.y, p.v.z + kSurfaceLift};
        Vec3 world;
        if (!frame.frameToWorld(lifted, world)) {
            mesh.frame.clear();
            mesh.model.clear();
            error = ring.name + "：无法换算到世界坐标";
            return false;
        }
        mesh.frame.push_back(lifted);
        const Vec3& o = frame.origin();
        // Earth-centred coordinates run to millions of metres; subtracting the origin leaves small
        // numbers near the runway.
        mesh.model.push_back({world.x - o.x, world.y - o.y, world.z - o.z});
    }
    mesh.triangles.assign(result.triangles.begin(), result.triangles.end());
    return true;
}

bool meshClearanceModel(const ClearanceModel& model, const RunwayFrame& frame, std::vector<SurfaceMesh>& meshes,
                        std::string& error)
{
    meshes.clear();
    for (const SurfaceRing& ring : model.rings) {
        SurfaceMesh mesh;
        if (!meshSurfaceRing(ring, frame, mesh, error)) {
            // Drops the meshes already made, so a caller never gets a partial model.
            meshes.clear();
            return false;
        }
        meshes.push_back(std::move(mesh));
    }
    return true;
}

} // namespace gizmo
