// Constrained Delaunay triangulation of planar outlines.
//
// Only x and y take part; the caller keeps any height and copies it onto the
// mesh afterwards. No point is ever added: the result's points are the
// input's, in input order, and every triangle names three of them. Input that
// cannot be meshed without new points (segments that cross) or that is not
// usable (non-finite coordinates, fewer than three distinct points, a
// segment naming no point, nothing enclosed) is reported in the result's
// status and message; nothing throws and nothing ends the process.
#pragma once

#include <triangulate/Export.h>

#include <array>
#include <string>
#include <vector>

namespace triangulate {

struct Point
{
    double x = 0.0;
    double y = 0.0;
};

// Three indices into Result::points, counter-clockwise.
using Triangle = std::array<int, 3>;
// Two indices into the input points.
using Segment = std::array<int, 2>;

enum class Status { Ok, NonFinite, TooFewPoints, BadSegment, Crossing, NoArea, Failed };

struct Result
{
    Status status = Status::Failed;
    std::string message;          // empty when ok
    std::vector<Point> points;    // the input points, unchanged
    std::vector<Triangle> triangles;
    // Three per triangle: the triangle across the edge opposite corner k, or
    // -1 where the edge bounds the mesh.
    std::vector<int> neighbours;

    bool ok() const { return status == Status::Ok; }
};

// A planar straight-line graph: the triangles that cannot be reached from
// outside without crossing a segment are kept, minus those reachable from a
// hole seed without crossing a segment. Repeated points (exactly equal x and
// y) count once: triangles name the first of them. Segments whose ends are
// the same point are skipped; segments may touch at points and overlap, but
// not cross.
TRIANGULATE_EXPORT Result triangulateGraph(const std::vector<Point>& points, const std::vector<Segment>& segments,
                        const std::vector<Point>& holeSeeds = {});

// A polygon with holes: the first ring is the outline, the others are holes
// (even-odd rule: a place is inside when reaching it from outside crosses an
// odd number of ring edges). Rings close by themselves; a last point equal
// to the first is taken as the closing repeat and left out of the points.
// Result::points holds the rings' points one ring after the other.
TRIANGULATE_EXPORT Result triangulateRings(const std::vector<std::vector<Point>>& rings);

// Text of a status, for messages.
TRIANGULATE_EXPORT const char* statusText(Status status);

} // namespace triangulate
