#include <lofting/Sweep.h>

#include <osg/Quat>
#include <osg/Vec2d>

#include <algorithm>
#include <cmath>

namespace lofting {

namespace {

// Edges meeting at more than this get a vertex each side (flat shading).
const double kCreaseCos = std::cos(osg::DegreesToRadians(75.0));
// Bends sharper than this are not mitred (the mitre would run off to infinity).
const double kMitreCos = std::cos(osg::DegreesToRadians(120.0));

bool finite(const osg::Vec3d& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Finite points with consecutive repeats dropped; `kept` gets their indices.
std::vector<osg::Vec3d> distinctPoints(const std::vector<osg::Vec3d>& in, std::vector<unsigned>* kept)
{
    std::vector<unsigned> idx;
    for (unsigned i = 0; i < in.size(); ++i)
        if (finite(in[i]))
            idx.push_back(i);
    double size = 0;
    for (unsigned i : idx)
        size = std::max(size, (in[i] - in[idx.front()]).length());
    const double eps = 1e-6 * size;
    std::vector<osg::Vec3d> out;
    for (unsigned i : idx) {
        if (!out.empty() && (in[i] - out.back()).length() <= eps)
            continue;
        out.push_back(in[i]);
        if (kept)
            kept->push_back(i);
    }
    return out;
}

// The smallest rotation taking unit vector a onto unit vector b; for opposite
// vectors a half turn about `fallback` (perpendicular to a).
osg::Quat smallestRotation(const osg::Vec3d& a, const osg::Vec3d& b, const osg::Vec3d& fallback)
{
    const double c = std::clamp(a * b, -1.0, 1.0);
    if (c > 1.0 - 1e-12)
        return osg::Quat();
    if (c < -1.0 + 1e-12)
        return osg::Quat(osg::PI, fallback);
    osg::Vec3d axis = a ^ b;
    axis.normalize();
    return osg::Quat(std::acos(c), axis);
}

using RingEntry = SweepSection::RingEntry;

SweepSection buildSection(const std::vector<osg::Vec3d>& raw)
{
    SweepSection out;
    std::vector<osg::Vec3d> pts = distinctPoints(raw, nullptr);
    bool closed = false;
    if (pts.size() >= 3) {
        double size = 0;
        for (const auto& p : pts)
            size = std::max(size, (p - pts.front()).length());
        if ((pts.back() - pts.front()).length() <= 1e-6 * size) {
            closed = true;
            pts.pop_back();
        }
    }
    if (pts.size() < 2 || (closed && pts.size() < 3))
        return out;
    const size_t n = pts.size();
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % n];
        area += a.x() * b.y() - b.x() * a.y();
    }
    out.ccw = area >= 0;

    const size_t edges = closed ? n : n - 1;
    std::vector<osg::Vec2d> edgeNormal(edges);
    std::vector<double> s(n + 1, 0.0);
    for (size_t i = 0; i < edges; ++i) {
        const osg::Vec3d d = pts[(i + 1) % n] - pts[i];
        osg::Vec2d e(d.y(), -d.x());
        if (!out.ccw)
            e = -e;
        const double len = e.length();
        // An edge that is a point in the section plane (it runs along z only)
        // has no side; it borrows a neighbour's normal below.
        edgeNormal[i] = len > 0 ? e / len : osg::Vec2d();
        s[i + 1] = s[i] + d.length();
    }
    const double perimeter = s[edges];
    for (double& v : s)
        v = perimeter > 0 ? v / perimeter : 0.0;

    auto normalOr = [](osg::Vec2d v, const osg::Vec2d& other) {
        if (v.length2() == 0)
            v = other;
        if (v.length2() == 0)
            v = osg::Vec2d(1, 0);
        v.normalize();
        return v;
    };
    // Before/after normals of vertex i (open ends use their one edge).
    auto around = [&](size_t i, osg::Vec2d& before, osg::Vec2d& after) {
        const bool hasBefore = closed || i > 0;
        const bool hasAfter = closed || i + 1 < n;
        before = hasBefore ? edgeNormal[(i + edges - 1) % edges] : osg::Vec2d();
        after = hasAfter ? edgeNormal[i % edges] : osg::Vec2d();
        before = normalOr(before, after);
        after = normalOr(after, before);
    };
    auto smooth = [&](const osg::Vec2d& a, const osg::Vec2d& b) { return normalOr(a + b, a); };
    auto crease = [&](const osg::Vec2d& a, const osg::Vec2d& b) { return a * b < kCreaseCos; };

    for (size_t i = 0; i < n; ++i) {
        osg::Vec2d before, after;
        around(i, before, after);
        if (closed && i == 0) {
            // The seam's first copy faces the first edge; its last copy (added
            // at the end) faces the closing edge.
            out.ring.push_back({pts[0], crease(before, after) ? after : smooth(before, after), 0.0});
        } else if (crease(before, after)) {
            out.ring.push_back({pts[i], before, s[i]});
            out.ring.push_back({pts[i], after, s[i]});
        } else {
            out.ring.push_back({pts[i], smooth(before, after), s[i]});
        }
    }
    if (closed) {
        osg::Vec2d before, after;
        around(0, before, after);
        out.ring.push_back({pts[0], crease(before, after) ? before : smooth(before, after), 1.0});
    }
    return out;
}

struct Frame
{
    osg::Vec3d n, b, t; // section x, y, z in the world
};

// The frame of the first segment: the section's z turned onto its direction.
Frame firstFrame(const osg::Vec3d& dir)
{
    const osg::Quat q = smallestRotation(osg::Vec3d(0, 0, 1), dir, osg::Vec3d(1, 0, 0));
    return {q * osg::Vec3d(1, 0, 0), q * osg::Vec3d(0, 1, 0), dir};
}

// The section's ring placed at `at` in frame f: vertices and normals.
void appendRing(const osg::Vec3d& at, const Frame& f, const SweepSection& section, std::vector<osg::Vec3f>& vertices,
                std::vector<osg::Vec3f>& normals)
{
    for (const RingEntry& e : section.ring) {
        const osg::Vec3d p = at + f.n * e.p.x() + f.b * e.p.y() + f.t * e.p.z();
        const osg::Vec3d nrm = f.n * e.n.x() + f.b * e.n.y();
        vertices.emplace_back(p);
        normals.emplace_back(nrm);
    }
}

} // namespace

SweepSection::SweepSection(const std::vector<osg::Vec3d>& section) { *this = buildSection(section); }

SweepMesh sweep(const std::vector<osg::Vec3d>& rawPath, const std::vector<osg::Vec3d>& rawSection)
{
    return sweepPrepared(rawPath, SweepSection(rawSection));
}

SweepMesh sweepPrepared(const std::vector<osg::Vec3d>& rawPath, const SweepSection& section)
{
    SweepMesh mesh;
    std::vector<unsigned> pathIndex;
    const std::vector<osg::Vec3d> path = distinctPoints(rawPath, &pathIndex);
    if (path.size() < 2 || section.ring.empty())
        return mesh;

    const size_t m = path.size();
    std::vector<osg::Vec3d> dir(m - 1);
    std::vector<double> along(m, 0.0);
    for (size_t k = 0; k + 1 < m; ++k) {
        dir[k] = path[k + 1] - path[k];
        along[k + 1] = along[k] + dir[k].normalize();
    }
    const double total = along.back();

    // Frames per segment: the first turns the section's z onto the path, the
    // others follow by the smallest rotation from the segment before.
    std::vector<Frame> frame(m - 1);
    frame[0] = firstFrame(dir[0]);
    for (size_t k = 1; k + 1 < m; ++k) {
        const osg::Quat q = smallestRotation(dir[k - 1], dir[k], frame[k - 1].n);
        frame[k] = {q * frame[k - 1].n, q * frame[k - 1].b, dir[k]};
    }

    const unsigned rs = static_cast<unsigned>(section.ring.size());
    mesh.ringSize = rs;
    auto plainRing = [&](size_t k, const Frame& f) {
        const double t = total > 0 ? along[k] / total : 0.0;
        appendRing(path[k], f, section, mesh.vertices, mesh.normals);
        for (const RingEntry& e : section.ring)
            mesh.texCoords.emplace_back(e.s, t);
        mesh.ringPathIndex.push_back(pathIndex[k]);
    };
    auto mitredRing = [&](size_t k, const Frame& in, const Frame& out) {
        const double t = along[k] / total;
        osg::Vec3d half = in.t + out.t;
        half.normalize();
        const double cosHalf = in.t * half;
        for (const RingEntry& e : section.ring) {
            const osg::Vec3d across = in.n * e.p.x() + in.b * e.p.y();
            // Slid along the incoming direction onto the plane halfway
            // between the two: still at the same distance from both lines.
            const osg::Vec3d p = path[k] + across - in.t * ((across * half) / cosHalf) + half * e.p.z();
            osg::Vec3d nrm = in.n * e.n.x() + in.b * e.n.y() + out.n * e.n.x() + out.b * e.n.y();
            nrm.normalize();
            mesh.vertices.emplace_back(p);
            mesh.normals.emplace_back(nrm);
            mesh.texCoords.emplace_back(e.s, t);
        }
        mesh.ringPathIndex.push_back(pathIndex[k]);
    };

    plainRing(0, frame[0]);
    for (size_t k = 1; k + 1 < m; ++k) {
        if (dir[k - 1] * dir[k] >= kMitreCos) {
            mitredRing(k, frame[k - 1], frame[k]);
        } else {
            // A round joint: the incoming section turned onto the outgoing
            // one about the bend's axis in steps of at most 30 degrees, all
            // centred on the point (the inner half folds inside the tube).
            const double turn = std::acos(std::clamp(dir[k - 1] * dir[k], -1.0, 1.0));
            osg::Vec3d axis = dir[k - 1] ^ dir[k];
            if (axis.normalize() < 1e-12)
                axis = frame[k - 1].n;
            const int steps = static_cast<int>(std::ceil(turn / osg::DegreesToRadians(30.0)));
            for (int i = 0; i <= steps; ++i) {
                const osg::Quat q(turn * i / steps, axis);
                const Frame& f = frame[k - 1];
                plainRing(k, i == steps ? frame[k] : Frame{q * f.n, q * f.b, q * f.t});
            }
        }
    }
    plainRing(m - 1, frame[m - 2]);

    // Ring k+1 lies further along the path; with the section counter-clockwise
    // about the path direction, (k+1, k) pairs make outward front faces.
    const unsigned rings = static_cast<unsigned>(mesh.ringPathIndex.size());
    for (unsigned r = 0; r + 1 < rings; ++r) {
        std::vector<unsigned> strip;
        strip.reserve(2 * rs);
        for (unsigned j = 0; j < rs; ++j) {
            const unsigned here = r * rs + j, next = (r + 1) * rs + j;
            strip.push_back(section.ccw ? next : here);
            strip.push_back(section.ccw ? here : next);
        }
        mesh.strips.push_back(std::move(strip));
    }
    return mesh;
}

bool SegmentSweep::set(const osg::Vec3d& from, const osg::Vec3d& to)
{
    // What distinctPoints keeps of the two: both, when finite and apart.
    osg::Vec3d dir = to - from;
    const double length = dir.length();
    if (!finite(from) || !finite(to) || !(length > 0) || !std::isfinite(length))
        return false;
    dir.normalize();
    const Frame f = firstFrame(dir);
    _from = from;
    _to = to;
    _n = f.n;
    _b = f.b;
    _t = f.t;
    return true;
}

void SegmentSweep::rings(const SweepSection& section, std::vector<osg::Vec3f>& vertices,
                         std::vector<osg::Vec3f>& normals) const
{
    const Frame f{_n, _b, _t};
    vertices.reserve(vertices.size() + 2 * section.ring.size());
    normals.reserve(normals.size() + 2 * section.ring.size());
    appendRing(_from, f, section, vertices, normals);
    appendRing(_to, f, section, vertices, normals);
}

} // namespace lofting
