// Plane geometry of the plot symbols: points are (longitude, latitude)
// treated as plane coordinates; angles in radians, counter-clockwise from
// +x. Lengths and angles are carried in single precision where noted.
#pragma once

#include <osg/Vec2d>

#include <vector>

namespace sketchpad {

using Points2 = std::vector<osg::Vec2d>;
using Lines2 = std::vector<Points2>;

// Two vectors of the given length at `angle` to v: v turned
// counter-clockwise first, clockwise second. v must not be zero.
Points2 vectorsAtAngle(const osg::Vec2d& v, float angle, float length);

// Where the line through p1 along d1 meets the line through p2 along d2;
// parallel lines: the midpoint when the directions agree, else p2.
osg::Vec2d lineIntersection(const osg::Vec2d& d1, const osg::Vec2d& d2, const osg::Vec2d& p1, const osg::Vec2d& p2);

// a/|a| + b/|b| (zero when they point apart).
osg::Vec2d bisectorDirection(const osg::Vec2d& a, const osg::Vec2d& b);

// Apexes of the isosceles triangles on a-b with base angles `angle`:
// the one left of a->b first.
Points2 isoscelesApexes(const osg::Vec2d& a, const osg::Vec2d& b, float angle, float unused = 0.f);

// Control polygon (3N+1 points) of a smooth closed cubic Bezier curve
// through the N points; fewer than 3 (or more than 85) points: unchanged.
Points2 closedCurveControlPoints(const Points2& points);

// Cubic Bezier pieces of a 3k+1 control polygon, n samples a piece
// (0.05 steps when n <= 0); each piece begins with its first control point.
Points2 sampleCubicBezier(const Points2& control, int n);
Points2 sampleBezierCurve(const Points2& control, float tolerance, int n);

// Quadratic Bezier pieces of a 2k+1 control polygon, n samples a piece.
Points2 sampleQuadraticBezier(const Points2& control, int n);

osg::Vec2d midpoint(const osg::Vec2d& a, const osg::Vec2d& b);
float planarDistance(const osg::Vec2d& a, const osg::Vec2d& b);
// Direction of p seen from centre, in [0, 2 pi).
float polarAngle(const osg::Vec2d& p, const osg::Vec2d& centre);

// Points of an arc round `centre` from angle `start`, sweeping |end - start|
// in steps of pi / sides / 2: counter-clockwise for direction 1, clockwise
// otherwise. The last point falls within a step of the end.
Points2 arcOutline(const osg::Vec2d& centre, float radius, float start, float end, float direction, float sides);

// The two barbs [to, to + w] of an arrowhead at `to` on the leg from
// `from`, each |to - from| / ratio long at +-angle to the leg.
Lines2 arrowBarbs(const osg::Vec2d& from, const osg::Vec2d& to, float ratio, float angle);

// The list without consecutive repeats (what the plot outlines are
// computed from, so that no segment has zero length).
Points2 withoutRepeats(const Points2& points);

} // namespace sketchpad
