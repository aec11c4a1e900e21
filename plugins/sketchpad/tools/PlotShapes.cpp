/*
 * Turns control points into arrow, gathering and lune outlines and into search tracks with barbs.
 * Most functions index their points without checking the count, so callers must pass enough: two
 * for the arrows, three for the lune, four for the double arrow. The path arrows build a left and
 * a right body edge from tail to neck, then hand both with the head's points to assemble, which
 * smooths them and joins them round the tip. Directions are normalised on the way, so consecutive
 * equal points would divide by zero.
 */
#include "PlotShapes.h"

#include <algorithm>
#include <cmath>

namespace sketchpad {

namespace {
const float kHalfPi = static_cast<float>(M_PI / 2);

double pathLength(const Points2& p)
{
    double total = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        total += (p[i + 1] - p[i]).length();
    return total;
}

// Centre of the neck on the last segment, h before the tip.
osg::Vec2d neckCentre(const Points2& p, double h)
{
    const osg::Vec2d d = p.back() - p[p.size() - 2];
    const double last = d.length();
    // A head longer than the last segment is cut to that segment, so the neck does not slip back
    // past the bend.
    return h < last ? p.back() - d * (h / last) : p[p.size() - 2];
}

// LS, left, NL, BL, tip, BR, NR, right reversed, RS.
Points2 assemble(const osg::Vec2d& ls, Points2 left, const osg::Vec2d& nl, const osg::Vec2d& bl,
                 const osg::Vec2d& tip, const osg::Vec2d& br, const osg::Vec2d& nr, Points2 right,
                 const osg::Vec2d& rs)
{
    // The edges hold a midpoint and a corner per bend; this closing midpoint makes the count odd,
    // as the quadratic sampler needs: 3 for one bend, 5 for two. Corners act as middle control
    // points, so the edge rounds them and passes through the midpoints.
    left.push_back(midpoint(left.back(), nl));
    right.push_back(midpoint(right.back(), nr));
    Points2 out{ls};
    const Points2 l = sampleQuadraticBezier(left, 20), r = sampleQuadraticBezier(right, 20);
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), {nl, bl, tip, br, nr});
    // The right edge was sampled from tail to neck; reversed, it leads the outline back to the
    // tail.
    out.insert(out.end(), r.rbegin(), r.rend());
    out.push_back(rs);
    return out;
}
} // namespace

Points2 straightArrowTwoPoint(const Points2& p, float k)
{
    const osg::Vec2d &p0 = p[0], &p1 = p[1];
    const double l = (p1 - p0).length();
    // For (0,0) to (10,0) with k = 5 the neck is at (8,0) and u has length 1: the body edges lie
    // at y = 1 and -1, the barbs at 2 and -2.
    const osg::Vec2d n = p0 + (p1 - p0) * ((k - 1) / k);
    const Points2 u = vectorsAtAngle(p1 - p0, kHalfPi, static_cast<float>(l / (2 * k)));
    return {p0 + u[0], n + u[0], n + u[0] * 2, p1, n + u[1] * 2, n + u[1], p0 + u[1]};
}

Points2 diagonalArrowTwoPoint(const Points2& p, float k)
{
    const osg::Vec2d &p0 = p[0], &p1 = p[1];
    const double l = (p1 - p0).length();
    const osg::Vec2d n = p0 + (p1 - p0) * ((k - 1) / k);
    const Points2 u = vectorsAtAngle(p1 - p0, kHalfPi, static_cast<float>(l / (2 * k)));
    // Dividing by k narrows the neck, and mirroring each neck point over the other triples the
    // barbs. For (0,0) to (10,0) and k = 5 the half widths are 1 at the tail, 0.2 at the neck and
    // 0.6 at the barbs.
    const osg::Vec2d k1 = n + u[0] / k, k2 = n + u[1] / k;
    return {p0 + u[0], k1, k1 * 2 - k2, p1, k2 * 2 - k1, k2, p0 + u[1]};
}

Points2 straightArrowPath(const Points2& p, float k)
{
    const double h = pathLength(p) / k;
    const float w = static_cast<float>(h / 2);
    Points2 left, right;
    osg::Vec2d ls, rs;
    for (size_t j = 1; j + 1 < p.size(); ++j) {
        const osg::Vec2d d1 = p[j] - p[j - 1], d2 = p[j + 1] - p[j];
        const Points2 n1 = vectorsAtAngle(d1, kHalfPi, w), n2 = vectorsAtAngle(d2, kHalfPi, w);
        // The corner is where the edges of the two adjoining segments meet. On a straight run
        // lineIntersection falls back to the midpoint of the two offset points, which still lies
        // on the edge.
        const osg::Vec2d cl = lineIntersection(d1, d2, p[j - 1] + n1[0], p[j] + n2[0]);
        const osg::Vec2d cr = lineIntersection(d1, d2, p[j - 1] + n1[1], p[j] + n2[1]);
        if (j == 1) {
            ls = p[0] + n1[0];
            rs = p[0] + n1[1];
        }
        const osg::Vec2d prevL = left.empty() ? ls : left.back(), prevR = right.empty() ? rs : right.back();
        left.insert(left.end(), {midpoint(prevL, cl), cl});
        right.insert(right.end(), {midpoint(prevR, cr), cr});
    }
    const osg::Vec2d a = neckCentre(p, h);
    const Points2 u = vectorsAtAngle(p.back() - p[p.size() - 2], kHalfPi, w);
    return assemble(ls, left, a + u[0], a + u[0] * 2, p.back(), a + u[1] * 2, a + u[1], right, rs);
}

Points2 diagonalArrowPath(const Points2& p, float k)
{
    const double total = pathLength(p), h = total / k;
    // The angle at which a tail of half width h / 2 would shrink to nothing over the whole path; h
    // is total / k, so k = 5 gives atan(0.1), about 5.7 degrees.
    const float theta = static_cast<float>(std::atan(h / (2 * total)));
    const Points2 tail = vectorsAtAngle(p[1] - p[0], kHalfPi, static_cast<float>(h / 2));
    const osg::Vec2d ls = p[0] + tail[0], rs = p[0] + tail[1];
    Points2 left, right;
    for (size_t j = 1; j + 1 < p.size(); ++j) {
        const osg::Vec2d d1 = p[j] - p[j - 1], d2 = p[j + 1] - p[j];
        const osg::Vec2d prevL = left.empty() ? ls : left.back(), prevR = right.empty() ? rs : right.back();
        const Points2 turned = vectorsAtAngle(d1, theta, 1);
        const osg::Vec2d m = bisectorDirection(-d1, d2);
        // Each edge starts at its previous corner, leans inward by theta (the left one clockwise,
        // the right one counter-clockwise) and ends on the bisector of the bend.
        const osg::Vec2d cl = lineIntersection(turned[1], m, prevL, p[j]);
        const osg::Vec2d cr = lineIntersection(turned[0], m, prevR, p[j]);
        left.insert(left.end(), {midpoint(prevL, cl), cl});
        right.insert(right.end(), {midpoint(prevR, cr), cr});
    }
    const osg::Vec2d a = neckCentre(p, h);
    const Points2 u = vectorsAtAngle(p.back() - a, kHalfPi, static_cast<float>(h / 2));
    const osg::Vec2d nl = a + u[0] / k, nr = a + u[1] / k;
    return assemble(ls, left, nl, nl * 2 - nr, p.back(), nr * 2 - nl, nr, right, rs);
}

Points2 straightArrowOutline(const Points2& p, float k)
{
    return p.size() == 2 ? straightArrowTwoPoint(p, k) : straightArrowPath(p, k);
}

Points2 diagonalArrowOutline(const Points2& p, float k)
{
    return p.size() == 2 ? diagonalArrowTwoPoint(p, k) : diagonalArrowPath(p, k);
}

Points2 doubleArrowOutline(const Points2& p)
{
    const osg::Vec2d &p0 = p[0], &p1 = p[1], &p2 = p[2], &p3 = p[3];
    // The notch between the arms, weighted towards the base: for the square (0,0), (12,0),
    // (12,12), (0,12) it is (6,2).
    const osg::Vec2d c = ((p0 + p1) * 5 + p2 + p3) / 12;
    const float base = static_cast<float>(M_PI / 8);
    // Apexes serve as curve controls: q for an arm's outer edge, s for its inner one. Both edges
    // of an arm take the apex on the same side, so they bow the same way.
    const osg::Vec2d q1 = isoscelesApexes(p0, p3, base)[0];
    const osg::Vec2d q2 = isoscelesApexes(p1, p2, base)[1];
    const osg::Vec2d s1 = isoscelesApexes(c, p3, base)[0];
    const osg::Vec2d s2 = isoscelesApexes(c, p2, base)[1];
    auto toward = [](const osg::Vec2d& from, const osg::Vec2d& to, double t) {
        osg::Vec2d d = to - from;
        d.normalize();
        return from + d * t;
    };
    // A quarter of the shorter distance puts both neck points equally far from the tip.
    const double t1 = std::min((q1 - p3).length(), (s1 - p3).length()) / 4;
    const osg::Vec2d r1 = toward(p3, q1, t1), r2 = toward(p3, s1, t1);
    // Each barb passes its neck point by half the neck width, so the head is twice as wide as the
    // neck.
    const osg::Vec2d b1 = r1 * 1.5 - r2 * 0.5, b2 = r2 * 1.5 - r1 * 0.5;
    const double t2 = std::min((q2 - p2).length(), (s2 - p2).length()) / 4;
    const osg::Vec2d r4 = toward(p2, q2, t2), r3 = toward(p2, s2, t2);
    const osg::Vec2d b3 = r3 * 1.5 - r4 * 0.5, b4 = r4 * 1.5 - r3 * 0.5;
    const osg::Vec2d delta = (p2 - p3) * 0.4;
    const double a = (c - p3).length(), b = (c - p2).length();
    // cm and cp lie on one line through c, so the inner curve passes the notch without a kink.
    // Their distance is 0.4 of that between the tips, split by how far c is from each; in the
    // square above they are (3.6,2) and (8.4,2).
    const osg::Vec2d cm = c - delta * (a / (a + b)), cp = c + delta * (b / (a + b));
    Points2 out = sampleQuadraticBezier({p0, q1, r1}, 20);
    out.insert(out.end(), {b1, p3, b2});
    const Points2 inner = sampleBezierCurve({r2, s1, cm, c, cp, s2, r3}, 0, 20);
    out.insert(out.end(), inner.begin(), inner.end());
    out.insert(out.end(), {b3, p2, b4});
    const Points2 outer = sampleQuadraticBezier({r4, q2, p1}, 20);
    out.insert(out.end(), outer.begin(), outer.end());
    return out;
}

Points2 gatherOutline(const Points2& p)
{
    const osg::Vec2d p0 = p.front(), p1 = p.back(), v = p1 - p0;
    const float d = planarDistance(p0, p1);
    // For (0,0) to (12,0) side is about 1.73, giving shoulders near (0.87,1.5) and (11.13,1.5), a
    // dip at (6,0) and the far point (6,-6).
    const float side = static_cast<float>(std::sqrt(3.0) / 12 * d);
    const osg::Vec2d a = p0 + vectorsAtAngle(v, static_cast<float>(M_PI / 3), side)[0];
    const osg::Vec2d b = p1 + vectorsAtAngle(v, static_cast<float>(2 * M_PI / 3), side)[0];
    const osg::Vec2d m = midpoint(p0, p1);
    const osg::Vec2d c = m + vectorsAtAngle(v, kHalfPi, d / 2)[1];
    return sampleCubicBezier(closedCurveControlPoints({p0, a, m, b, p1, c}), 20);
}

Points2 luneOutline(const Points2& p)
{
    const osg::Vec2d &p0 = p[0], &p1 = p[1], &p2 = p[2];
    const double cross = (p1.x() - p0.x()) * (p2.y() - p1.y()) - (p2.x() - p1.x()) * (p1.y() - p0.y());
    // Points on one line have no circle through them. The bound is on an area, not an angle: with
    // both sides 0.003 long the product is at most 0.000009, and the plain triangle is returned.
    if (std::fabs(cross) < 1e-5)
        return {p0, p2, p1};
    const osg::Vec2d u = vectorsAtAngle(p1 - p0, kHalfPi, 1)[1], w = vectorsAtAngle(p2 - p1, kHalfPi, 1)[1];
    // The perpendicular bisectors of two sides meet at the centre of the circle through all three
    // points.
    const osg::Vec2d o = lineIntersection(u, w, midpoint(p0, p1), midpoint(p1, p2));
    const float r = planarDistance(o, p0);
    const float a0 = polarAngle(p0, o), a1 = polarAngle(p1, o), a2 = polarAngle(p2, o);
    const bool swap = a0 > a1;
    const float start = swap ? a1 : a0, end = swap ? a0 : a1;
    const osg::Vec2d first = swap ? p1 : p0, last = swap ? p0 : p1;
    // The arc must pass P2. If its angle is not between the other two, the walk goes down through
    // zero: angles 0.5 and 2 with P2 at 4 start at 0.5 and sweep about 4.78 clockwise.
    const bool outside = (a2 < a0 && a2 < a1) || (a2 > a0 && a2 > a1);
    const int dir = outside ? -1 : 1;
    const float sweep = outside ? start + (static_cast<float>(2 * M_PI) - end) : end - start;
    Points2 out{first};
    float angle = start;
    // Stops up to one step early, because the exact end point is added after the loop.
    for (float covered = 0; covered < sweep - 0.1f; covered += 0.1f) {
        angle += 0.1f * dir;
        if (angle < 0)
            angle += static_cast<float>(2 * M_PI);
        if (angle > 2 * M_PI)
            angle -= static_cast<float>(2 * M_PI);
        out.push_back(o + osg::Vec2d(std::cos(angle), std::sin(angle)) * r);
    }
    out.push_back(last);
    return out;
}

namespace {
void addBarbs(Lines2& out, const osg::Vec2d& from, const osg::Vec2d& to, float ratio)
{
    const Lines2 b = arrowBarbs(from, to, ratio, static_cast<float>(M_PI / 6));
    out.insert(out.end(), b.begin(), b.end());
}
} // namespace

Lines2 parallelTrack(const Points2& p)
{
    if (p.size() <= 2)
        return {};
    const osg::Vec2d e = p[0] - p[1];
    const osg::Vec2d u = vectorsAtAngle(e, kHalfPi, 1)[0];
    Points2 track{p[0]};
    Lines2 barbs;
    for (size_t i = 1; i < p.size(); ++i) {
        const osg::Vec2d prev = track.back();
        // Odd legs run along the first segment, even legs across it, each as far as the clicked
        // point reaches. Points (0,0), (10,0), (8,3), (1,5) give the track (0,0), (10,0), (10,3),
        // (1,3).
        const osg::Vec2d t = i % 2 ? lineIntersection(u, e, p[i], prev) : lineIntersection(e, u, p[i], prev);
        track.push_back(t);
        addBarbs(barbs, prev, t, 15);
    }
    Lines2 out{track};
    out.insert(out.end(), barbs.begin(), barbs.end());
    return out;
}

Lines2 sectorTrack(const Points2& p)
{
    const osg::Vec2d p0 = p.front(), p1 = p.back(), v = p0 - p1;
    const float r = planarDistance(p0, p1);
    // cos(4 pi / 3) is -0.5, so the pair is v turned by 120 degrees either way.
    const Points2 c = vectorsAtAngle(v, static_cast<float>(4 * M_PI / 3), r);
    const osg::Vec2d cc = p0 + c[0], k = p0 + c[1];
    // Mirroring through p0 gives the opposite ends. For p0 = (0,0) and p1 = (10,0) the track
    // visits (10,0), (5,-8.66), (-5,8.66), (5,8.66), (-5,-8.66) and (-10,0), then returns to the
    // centre.
    const osg::Vec2d f = p0 * 2 - cc, n = p0 * 2 - k, q = p0 * 2 - p1;
    const Points2 track{p0, p1, cc, f, k, n, q, p0};
    Lines2 out{track};
    for (size_t i = 0; i + 1 < track.size(); ++i)
        addBarbs(out, track[i], track[i + 1], 10);
    return out;
}

} // namespace sketchpad
