// The runway frame: from the two runway ends, the local projected system
// (UTM zone of the higher end A, or the runway's own system), the direction
// from A to B, the model origin, and the conversion of frame points (see
// ClearanceSurfaces.h) to world coordinates (earth-centred metres).
#pragma once

#include "ClearanceSurfaces.h"

#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace earth {
class SpatialReference;
}

namespace gizmo {

struct RunwayInput
{
    Vec3 end1, end2;            // as entered: lon/lat/height or X/Y/Z
    bool geographic = true;     // ends in the map's geographic system
    std::string systemText;     // projected ends: the runway's system (WKT, PROJ, EPSG:n)
    double length = 0;          // entered runway length L
    double halfWidth = 0;       // w
};

class RunwayFrame
{
public:
    RunwayFrame();
    ~RunwayFrame();

    // Orders the ends (A the higher, end 2 on a tie), makes the local
    // system, checks the entered length against the ends (more than 100 m
    // apart fails) and places the origin. False with a message otherwise.
    bool setUp(const RunwayInput& input, std::string& error);

    const Vec3& endA() const { return m_a; }            // as entered
    const Vec3& endB() const { return m_b; }
    const Vec3& projectedA() const { return m_ap; }      // in the local system
    double dropToB() const { return m_a.z - m_b.z; }
    double endDistance() const { return m_distance; }
    // World position of A_p, each component truncated toward zero.
    const Vec3& origin() const { return m_origin; }

    // Frame point -> local system (x, y, height).
    Vec3 frameToLocal(const Vec3& p) const;
    // Local system -> frame point.
    Vec3 localToFrame(const Vec3& local) const;
    // Frame point -> world (earth-centred); false when it cannot be converted.
    bool frameToWorld(const Vec3& p, Vec3& world) const;
    // World -> frame point.
    bool worldToFrame(const Vec3& world, Vec3& p) const;

    // Centre-line profile from key points given like the ends: points
    // outside the rectangle of the ends (bounds included) are left out and
    // their row numbers (from 0) listed in `rejected`; the rest sorted by
    // distance from A (stable within 1e-7).
    std::vector<Vec3> keyProfile(const std::vector<Vec3>& keyPoints, std::vector<int>& rejected) const;

    const earth::SpatialReference* localSystem() const { return m_local.get(); }

private:
    RunwayInput m_in;
    Vec3 m_a, m_b, m_ap, m_bp, m_origin;
    double m_dx = 0, m_dy = 0, m_distance = 0;
    osg::ref_ptr<const earth::SpatialReference> m_map, m_local;
};

// Whether v lies between a and b, bounds included.
bool isBetween(double v, double a, double b);

} // namespace gizmo
