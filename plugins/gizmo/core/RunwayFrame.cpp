/*
 * Builds a runway-aligned coordinate frame from two entered ends and converts points between it,
 * the local projected system and the world. setUp must have returned true before the rest is used,
 * since it fills the projected ends, the unit direction and the systems the conversions read.
 * Frame points reach the world through frameToLocal and come back through localToFrame. keyProfile
 * expresses measured heights in the same frame.
 */
#include "RunwayFrame.h"

#include <earth/SpatialReference.h>

#include <cmath>

namespace gizmo {

namespace {
osg::Vec3d toOsg(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 fromOsg(const osg::Vec3d& v) { return {v.x(), v.y(), v.z()}; }
} // namespace

RunwayFrame::RunwayFrame() = default;
RunwayFrame::~RunwayFrame() = default;

// Fails only when v is beyond both bounds on the same side, so a and b may come in either order: 5
// between 9 and 3 is true.
bool isBetween(double v, double a, double b)
{
    return !((v < a && v < b) || (v > a && v > b));
}

bool RunwayFrame::setUp(const RunwayInput& input, std::string& error)
{
    m_in = input;
    for (const Vec3& e : {input.end1, input.end2})
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.z)) {
            error = "跑道端点坐标有误";
            return false;
        }
    if (input.end1.z > input.end2.z) {
        m_a = input.end1;
        m_b = input.end2;
    } else {
        m_a = input.end2;
        m_b = input.end1;
    }
    m_map = earth::SpatialReference::get("wgs84");
    // One system, chosen at A, serves both ends, so that B is measured in the same plane even if
    // it lies in a neighbouring zone.
    if (input.geographic)
        m_local = m_map->createUTMFromLonLat(m_a.x, m_a.y);
    else
        m_local = earth::SpatialReference::create(input.systemText, "");
    if (!m_local.valid()) {
        error = "坐标文件格式有误";
        return false;
    }
    m_ap = m_a;
    m_bp = m_b;
    if (input.geographic) {
        osg::Vec3d a, b;
        if (!m_map->transform(toOsg(m_a), m_local.get(), a) || !m_map->transform(toOsg(m_b), m_local.get(), b)) {
            error = "跑道端点坐标有误";
            return false;
        }
        m_ap = fromOsg(a);
        m_bp = fromOsg(b);
    }
    m_distance = std::hypot(m_bp.x - m_ap.x, m_bp.y - m_ap.y);
    // The negated comparisons also refuse a NaN distance, and a zero one would break the division
    // below. With an entered length of 3000, ends 3080 m apart pass and ends 3101 m apart fail.
    if (!(m_distance > 0) || !(std::fabs(m_distance - input.length) <= 100.0)) {
        error = "跑道两端坐标与输入的跑道长度不符！";
        return false;
    }
    m_dx = (m_bp.x - m_ap.x) / m_distance;
    m_dy = (m_bp.y - m_ap.y) / m_distance;
    osg::Vec3d world;
    if (!m_local->transformToWorld(toOsg(m_ap), world)) {
        error = "跑道端点坐标有误";
        return false;
    }
    m_origin = {std::trunc(world.x()), std::trunc(world.y()), std::trunc(world.z())};
    return true;
}

// Frame x is offset by the half width and falls towards B. With halfWidth 30, A at (0, 0) and B
// due east, the frame point (-130, 5, 2) has u = -100 and lands at (100, -5), 2 above A.
Vec3 RunwayFrame::frameToLocal(const Vec3& p) const
{
    const double u = p.x + m_in.halfWidth;
    // n = (d.y, -d.x): to the right of the direction from A to B.
    return {m_ap.x - u * m_dx + p.y * m_dy, m_ap.y - u * m_dy - p.y * m_dx, m_ap.z + p.z};
}

// Inverse of frameToLocal: since (m_dx, m_dy) has unit length, two dot products recover u and y.
Vec3 RunwayFrame::localToFrame(const Vec3& l) const
{
    const double ex = l.x - m_ap.x, ey = l.y - m_ap.y;
    const double u = -(ex * m_dx + ey * m_dy);
    const double y = ex * m_dy - ey * m_dx;
    return {u - m_in.halfWidth, y, l.z - m_ap.z};
}

bool RunwayFrame::frameToWorld(const Vec3& p, Vec3& world) const
{
    osg::Vec3d out;
    // Without a local system the conversion is refused, and on failure world keeps its former
    // value.
    if (!m_local.valid() || !m_local->transformToWorld(toOsg(frameToLocal(p)), out))
        return false;
    world = fromOsg(out);
    return true;
}

bool RunwayFrame::worldToFrame(const Vec3& world, Vec3& p) const
{
    osg::Vec3d local;
    if (!m_local.valid() || !m_local->transformFromWorld(toOsg(world), local))
        return false;
    p = localToFrame(fromOsg(local));
    return true;
}

std::vector<Vec3> RunwayFrame::keyProfile(const std::vector<Vec3>& keyPoints, std::vector<int>& rejected) const
{
    struct Entry
    {
        Vec3 local;
        double s;
    };
    std::vector<Entry> entries;
    rejected.clear();
    for (std::size_t r = 0; r < keyPoints.size(); ++r) {
        const Vec3& k = keyPoints[r];
        osg::Vec3d local = toOsg(k);
        // The rectangle test uses the coordinates as entered, so it must come before the
        // projection.
        const bool inside = isBetween(k.x, m_a.x, m_b.x) && isBetween(k.y, m_a.y, m_b.y) && std::isfinite(k.z);
        if (!inside || (m_in.geographic && !m_map->transform(toOsg(k), m_local.get(), local))) {
            rejected.push_back(int(r));
            continue;
        }
        const Entry e{fromOsg(local), std::hypot(local.x() - m_ap.x, local.y() - m_ap.y)};
        std::size_t at = entries.size();
        // Insertion from the back passes only entries farther by more than the tolerance, which
        // leaves nearly equal distances in input order.
        while (at > 0 && entries[at - 1].s - e.s > 1e-7)
            --at;
        entries.insert(entries.begin() + long(at), e);
    }
    std::vector<Vec3> profile;
    for (const Entry& e : entries)
        profile.push_back({-(e.s + m_in.halfWidth), 0.0, e.local.z - m_ap.z});
    return profile;
}

} // namespace gizmo
