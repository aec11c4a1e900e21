/*
 * Supplies the vectors, intersections, curves and arcs from which symbol outlines are built. The
 * functions share no state: each result depends on the arguments alone. Apexes and arrow barbs
 * rest on vectorsAtAngle, apexes also on lineIntersection. closedCurveControlPoints lays out a
 * control list that sampleCubicBezier can walk piece by piece, and both samplers take their step
 * from stepOf and their end point from closeWith.
 */
#include "PlotMath.h"

#include <algorithm>
#include <cmath>

namespace sketchpad {

namespace {
osg::Vec2d rounded(double x, double y)
{
    return osg::Vec2d(static_cast<float>(x), static_cast<float>(y));
}
// A zero vector comes back as zero instead of dividing by its length.
osg::Vec2d unit(const osg::Vec2d& v)
{
    const double l = v.length();
    return l > 0 ? v / l : osg::Vec2d();
}
} // namespace

Points2 vectorsAtAngle(const osg::Vec2d& v, float angle, float length)
{
    // v turned by the angle whose cosine is cos(angle), either way. Turning
    // the unit vector (rather than solving the dot-product quadratic in x)
    // keeps full precision however nearly level v is: the quadratic's
    // roots cancel when |v.y| is small against |v.x|.
    const double l = v.length();
    const double ux = v.x() / l, uy = v.y() / l;
    const double c = std::cos(static_cast<double>(angle));
    // The root is never negative, so the counter-clockwise vector comes first for any angle: 4 pi
    // / 3 gives the same pair as 2 pi / 3. The max keeps rounding from putting a negative number
    // under the root.
    const double s = std::sqrt(std::max(0.0, 1 - c * c));
    const double a = length;
    return {osg::Vec2d(a * (ux * c - uy * s), a * (uy * c + ux * s)),
            osg::Vec2d(a * (ux * c + uy * s), a * (uy * c - ux * s))};
}

osg::Vec2d lineIntersection(const osg::Vec2d& d, const osg::Vec2d& e, const osg::Vec2d& p, const osg::Vec2d& q)
{
    const double det = d.y() * e.x() - d.x() * e.y();
    if (det == 0) {
        if (d.x() * e.x() > 0 || d.y() * e.y() > 0)
            return midpoint(p, q);
        return q;
    }
    const double x = (d.x() * e.x() * (q.y() - p.y()) + p.x() * d.y() * e.x() - q.x() * e.y() * d.x()) / det;
    // y is taken from a line that is not vertical; both cannot be, since det would be zero. With d
    // = (1,0), e = (0,1), p = (0,2), q = (3,0), det is -1, x is 3 and y is 2.
    const double y = d.x() != 0 ? (x - p.x()) * d.y() / d.x() + p.y() : (x - q.x()) * e.y() / e.x() + q.y();
    return osg::Vec2d(x, y);
}

osg::Vec2d bisectorDirection(const osg::Vec2d& a, const osg::Vec2d& b)
{
    const float la = std::sqrt(static_cast<float>(a * a)), lb = std::sqrt(static_cast<float>(b * b));
    return a / la + b / lb;
}

Points2 isoscelesApexes(const osg::Vec2d& a, const osg::Vec2d& b, float angle, float)
{
    // One ray leaves a at the base angle, the other leaves b at pi minus it, so equal indices lie
    // on the same side and meet. For a = (0,0), b = (2,0) and pi / 4 the first apex is (1,1).
    const Points2 l = vectorsAtAngle(b - a, angle, 1);
    const Points2 m = vectorsAtAngle(b - a, static_cast<float>(M_PI - angle), 1);
    return {lineIntersection(l[0], m[0], a, b), lineIntersection(l[1], m[1], a, b)};
}

Points2 closedCurveControlPoints(const Points2& points)
{
    const size_t n = points.size();
    if (n < 3 || 3 * n + 1 > 256)
        return points;
    Points2 in(n), out(n);
    for (size_t i = 0; i < n; ++i) {
        const osg::Vec2d& a = points[(i + n - 1) % n];
        const osg::Vec2d& p = points[i];
        const osg::Vec2d& b = points[(i + 1) % n];
        const osg::Vec2d u1 = unit(p - a), u2 = unit(b - p);
        const osg::Vec2d sum = u1 + u2;
        // Each handle is 0.4 of the side it lies along. Both handles of a point share one tangent,
        // which keeps the curve free of a corner there.
        const double la = (p - a).length() * 0.4, lb = (b - p).length() * 0.4;
        // Straight on, or turning right back (no bisector): along the arms.
        if (std::fabs(1 - u1 * u2) < 0.005 || sum.length() == 0) {
            // Reached when 1 - cos of the turn is below 0.005, a bend under about 5.7 degrees.
            in[i] = p - u2 * la;
            out[i] = p + u1 * lb;
        } else {
            const osg::Vec2d t = unit(sum);
            in[i] = p - t * la;
            out[i] = p + t * lb;
        }
    }
    Points2 result;
    // Each point is followed by its outgoing handle and the next point's incoming one; the first
    // point closes the list. Three points give P0 O0 I1 P1 O1 I2 P2 O2 I0 P0.
    for (size_t i = 0; i < n; ++i) {
        result.push_back(points[i]);
        result.push_back(out[i]);
        result.push_back(in[(i + 1) % n]);
    }
    result.push_back(points[0]);
    return result;
}

namespace {
float stepOf(int n)
{
    return n > 0 ? static_cast<float>(1.0 / n) : 0.05f;
}
// The samplers stop before t = 1, so the exact last control point is added here unless it already
// ends the list.
void closeWith(Points2& result, const Points2& control)
{
    if (!control.empty() && (result.empty() || result.back() != control.back()))
        result.push_back(control.back());
}
} // namespace

Points2 sampleCubicBezier(const Points2& control, int n)
{
    const float step = stepOf(n);
    Points2 result;
    for (size_t i = 0; i + 3 < control.size(); i += 3) {
        const osg::Vec2d &a = control[i], &b = control[i + 1], &c = control[i + 2], &d = control[i + 3];
        // The exact start goes in first; t = 0 then adds its single-precision copy, so a piece
        // opens with two equal or nearly equal points.
        result.push_back(a);
        for (float t = 0; t < 1; t += step) {
            const float s = 1 - t;
            const float w0 = s * s * s, w1 = 3 * t * s * s, w2 = 3 * t * t * s, w3 = t * t * t;
            const osg::Vec2d p = a * w0 + b * w1 + c * w2 + d * w3;
            result.push_back(rounded(p.x(), p.y()));
        }
    }
    closeWith(result, control);
    return result;
}

Points2 sampleBezierCurve(const Points2& control, float, int n)
{
    return sampleCubicBezier(control, n);
}

Points2 sampleQuadraticBezier(const Points2& control, int n)
{
    if (control.size() == 2)
        return {control.back()};
    const float step = stepOf(n);
    Points2 result;
    for (size_t i = 0; i + 2 < control.size(); i += 2) {
        const osg::Vec2d &a = control[i], &b = control[i + 1], &c = control[i + 2];
        result.push_back(a);
        for (float t = 0; t < 1; t += step) {
            const float w0 = (1 - t) * (1 - t), w1 = 2 * t * (1 - t), w2 = t * t;
            const osg::Vec2d p = a * w0 + b * w1 + c * w2;
            result.push_back(rounded(p.x(), p.y()));
        }
    }
    closeWith(result, control);
    return result;
}

osg::Vec2d midpoint(const osg::Vec2d& a, const osg::Vec2d& b)
{
    return (a + b) / 2;
}

float planarDistance(const osg::Vec2d& a, const osg::Vec2d& b)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

float polarAngle(const osg::Vec2d& p, const osg::Vec2d& centre)
{
    // atan2 gives negative angles below the centre; a point straight below turns from -pi / 2 into
    // 3 pi / 2.
    float a = static_cast<float>(std::atan2(p.y() - centre.y(), p.x() - centre.x()));
    if (a < 0)
        a += static_cast<float>(2 * M_PI);
    return a;
}

Lines2 arrowBarbs(const osg::Vec2d& from, const osg::Vec2d& to, float ratio, float angle)
{
    // The vectors are turned from the direction back to the leg's start, so the barbs trail behind
    // the tip. The two ends must differ.
    const Points2 w = vectorsAtAngle(from - to, angle, static_cast<float>((to - from).length() / ratio));
    return {{to, to + w[0]}, {to, to + w[1]}};
}

Points2 withoutRepeats(const Points2& points)
{
    Points2 result;
    for (const osg::Vec2d& p : points)
        if (result.empty() || result.back() != p)
            result.push_back(p);
    return result;
}

Points2 arcOutline(const osg::Vec2d& centre, float radius, float start, float end, float direction, float sides)
{
    if (direction != 1.f && direction != -1.f)
        direction = -1.f;
    const float step = static_cast<float>(M_PI / sides / 2);
    const float total = std::fabs(end - start);
    float angle = start, swept = 0;
    Points2 out;
    // The sweep is counted apart from the angle, which wraps at 0 and 2 pi. With sides = 2 the
    // step is about 0.785, so a sweep of 2 yields three points, at 0, 0.785 and 1.571 from the
    // start; equal start and end yield none.
    while (total > swept) {
        out.emplace_back(centre.x() + std::cos(angle) * radius, centre.y() + std::sin(angle) * radius);
        double next = angle + step * direction;
        if (next < 0)
            next += 2 * M_PI;
        if (next > 2 * M_PI)
            next -= 2 * M_PI;
        angle = static_cast<float>(next);
        swept += step;
    }
    return out;
}

} // namespace sketchpad
