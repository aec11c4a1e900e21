/*
 * Measures a triangulated surface against a horizontal plane, as volumes or as plan areas. Both
 * sums take each triangle through the same steps: corners fetches and checks it, splitTriangle
 * decides whether the plane cuts it, and planArea measures the whole or the three parts of the
 * split. Triangles are independent of each other, and their winding does not matter because areas
 * are absolute.
 */
#include "TerrainVolumes.h"

#include <cmath>

namespace sightline {

double planArea(const osg::Vec3d& u, const osg::Vec3d& v, const osg::Vec3d& w)
{
    const double ax = v.x() - u.x(), ay = v.y() - u.y();
    const double bx = w.x() - u.x(), by = w.y() - u.y();
    return std::fabs(ax * by - ay * bx) / 2.0;
}

bool intersectLevel(double level, const osg::Vec3d& p, const osg::Vec3d& d, osg::Vec3d& out)
{
    if (d.z() == 0.0)
        return false;
    // d needs neither unit length nor a particular sense. With p at 10, d.z = 6 (from P - Q, Q at
    // 4) and level 6, the factor is -2/3, which lands two thirds of the way from P to Q.
    out = p + d * ((level - p.z()) / d.z());
    return true;
}

namespace {

// The vertex alone on its side of the plane (P) and the other two (Q, R) in
// triangle order; the cut points l on P-Q and m on P-R.
struct Split
{
    osg::Vec3d P, Q, R, l, m;
    bool pAbove;
};

// -1 when the triangle lies wholly on one side (above: 1, below: 0 in
// `side`); otherwise fills the split.
bool splitTriangle(const osg::Vec3d (&t)[3], double level, int& side, Split& s)
{
    const bool above[3] = {t[0].z() > level, t[1].z() > level, t[2].z() > level};
    const int count = above[0] + above[1] + above[2];
    if (count == 3 || count == 0) {
        side = count == 3 ? 1 : 0;
        return false;
    }
    int alone = 0;
    for (int i = 0; i < 3; ++i) {
        const int others = (above[(i + 1) % 3] ? 1 : 0) + (above[(i + 2) % 3] ? 1 : 0);
        // Once the uncut cases are gone, exactly one vertex passes. For above, below, above it is
        // vertex 1, with both others above.
        if ((above[i] && others == 0) || (!above[i] && others == 2))
            alone = i;
    }
    s.P = t[alone];
    s.Q = t[alone == 0 ? 1 : 0];
    s.R = t[alone == 2 ? 1 : 2];
    s.pAbove = above[alone];
    // The alone vertex is strictly on one side and the others on the other,
    // so neither edge is parallel to the plane.
    intersectLevel(level, s.P, s.P - s.Q, s.l);
    intersectLevel(level, s.P, s.P - s.R, s.m);
    return true;
}

bool corners(const std::vector<TriIndices>::value_type& tri, const std::vector<osg::Vec3f>& vertices,
             osg::Vec3d (&t)[3])
{
    for (int k = 0; k < 3; ++k) {
        // On failure t may be partly filled, so callers skip the triangle.
        if (tri.v[k] < 0 || static_cast<size_t>(tri.v[k]) >= vertices.size())
            return false;
        t[k] = osg::Vec3d(vertices[tri.v[k]]);
    }
    return true;
}

} // namespace

Volumes computeVolumes(const std::vector<TriIndices>& triangles, const std::vector<osg::Vec3f>& vertices,
                       double ref)
{
    Volumes v;
    for (const TriIndices& tri : triangles) {
        osg::Vec3d t[3];
        if (!corners(tri, vertices, t))
            continue;
        int side = 0;
        Split s;
        if (!splitTriangle(t, ref, side, s)) {
            const double area = planArea(t[0], t[1], t[2]);
            // The sum of the three heights over the plane; a third of it is the mean depth.
            // Heights of 1, 2 and 3 over an area of 6 give 12. Below the plane the sum is negative
            // or zero, hence the sign change for fill.
            const double depth = (t[0].z() - ref) + (t[1].z() - ref) + (t[2].z() - ref);
            if (side == 1)
                v.cut += area * depth / 3.0;
            else
                v.fill += area * -depth / 3.0;
            continue;
        }
        // The cut points have no depth, so each part counts only its own corners. Take plan area
        // 8, P at +3, Q and R at -3: the tip has area 2 and gives a cut of 2; the parts of 2 and 4
        // give a fill of 2 + 8 = 10. The net -8 equals the area times the mean height of -1.
        if (s.pAbove) {
            v.cut += planArea(s.P, s.l, s.m) * (s.P.z() - ref) / 3.0;
            v.fill += planArea(s.Q, s.l, s.m) * (ref - s.Q.z()) / 3.0 +
                      planArea(s.Q, s.R, s.m) * (2.0 * ref - s.Q.z() - s.R.z()) / 3.0;
        } else {
            v.fill += planArea(s.P, s.l, s.m) * (ref - s.P.z()) / 3.0;
            v.cut += planArea(s.Q, s.l, s.m) * (s.Q.z() - ref) / 3.0 +
                     planArea(s.Q, s.R, s.m) * (s.Q.z() + s.R.z() - 2.0 * ref) / 3.0;
        }
    }
    return v;
}

Areas computeAreas(const std::vector<TriIndices>& triangles, const std::vector<osg::Vec3f>& vertices, double level)
{
    Areas a;
    for (const TriIndices& tri : triangles) {
        osg::Vec3d t[3];
        if (!corners(tri, vertices, t))
            continue;
        int side = 0;
        Split s;
        if (!splitTriangle(t, level, side, s)) {
            (side == 1 ? a.dry : a.flooded) += planArea(t[0], t[1], t[2]);
            continue;
        }
        const double alone = planArea(s.P, s.l, s.m);
        // The quadrilateral is divided along Q-m. Together with the tip it makes up the whole
        // triangle, which keeps the sum of flooded and dry constant.
        const double rest = planArea(s.Q, s.l, s.m) + planArea(s.Q, s.R, s.m);
        if (s.pAbove) {
            a.dry += alone;
            a.flooded += rest;
        } else {
            a.flooded += alone;
            a.dry += rest;
        }
    }
    return a;
}

} // namespace sightline
