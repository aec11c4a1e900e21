// Triangulation of outlines checked against shapely (areas, centroids
// covered, validity) and the outline cleaning on small tables.
#include "triangulate/OutlineCleaning.h"
#include "triangulate/Triangulation.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace triangulate;

namespace {

using Ring = std::vector<Point>;

struct RingCase
{
    const char* name;
    std::vector<Ring> rings;
    Status status;
};

Ring square(double x0, double y0, double size)
{
    return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

// Writes the ring as a Python list of pairs. Seventeen digits bring a double back unchanged, so
// shapely sees the same coordinates.
std::string ringText(const Ring& r)
{
    std::ostringstream o;
    o.precision(17);
    o << "[";
    for (const Point& p : r)
        o << "(" << p.x << "," << p.y << "),";
    o << "]";
    return o.str();
}

// Signed: positive for counter-clockwise corners, negative for clockwise ones. (0,0), (1,0), (0,1)
// gives 0.5.
double triangleArea(const Result& r, const Triangle& t)
{
    const Point& a = r.points[std::size_t(t[0])];
    const Point& b = r.points[std::size_t(t[1])];
    const Point& c = r.points[std::size_t(t[2])];
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// shapely's area of the polygon, whether it is valid, and whether it covers
// every given point.
struct Reference
{
    double area = -1.0;
    bool valid = false;
    bool covers = false;
};

// One polygon to ask shapely about: rings[0] is the outline and the rest are holes, so at least
// one ring is needed. Without probes the covers answer is true, as Python's all() of nothing is.
struct Shape
{
    std::vector<Ring> rings;
    std::vector<Point> probes;
};

// One Python run for all shapes (each run costs the interpreter's start).
std::vector<Reference> shapelyReferences(const std::string& dir, const std::vector<Shape>& shapes)
{
    // The script prints one line for each shape in the order given: area, then 0 or 1 for valid
    // and for covers. The reading loop below relies on that order to match answers to shapes.
    std::ostringstream body;
    body.precision(17);
    body << "from shapely.geometry import Polygon, Point\nshapes = [\n";
    for (const Shape& s : shapes) {
        body << "([";
        for (const Ring& r : s.rings)
            body << ringText(r) << ",";
        body << "], [";
        for (const Point& p : s.probes)
            body << "(" << p.x << "," << p.y << "),";
        body << "]),\n";
    }
    body << "]\nfor rings, probes in shapes:\n"
         << "    poly = Polygon(rings[0], rings[1:])\n"
         << "    print(repr(poly.area), int(poly.is_valid), int(all(poly.covers(Point(p)) for p in probes)))\n";
    std::istringstream out(phototest::python(dir, body.str()));
    std::vector<Reference> refs(shapes.size());
    for (Reference& ref : refs) {
        int valid = 0, covers = 0;
        out >> ref.area >> valid >> covers;
        ref.valid = valid == 1;
        ref.covers = covers == 1;
    }
    return refs;
}

// A centroid lies strictly inside its triangle, so a triangle placed in a hole or outside the
// outline gives itself away by a centroid that is not covered. A failed result has no triangles
// and gives an empty list.
std::vector<Point> centroids(const Result& r)
{
    std::vector<Point> c;
    for (const Triangle& t : r.triangles) {
        Point p;
        for (int k : t) {
            p.x += r.points[std::size_t(k)].x / 3.0;
            p.y += r.points[std::size_t(k)].y / 3.0;
        }
        c.push_back(p);
    }
    return c;
}

} // namespace

// Runs in three passes so that Python starts once: triangulate all cases, ask shapely about them
// together, then compare by index. Equal area alone could hide a triangle in a hole making up for
// one missing elsewhere; the centroid check catches that. The case with two holes, for example,
// must come to 400 - 25 - 36 = 339.
TEST(Triangulate, RingsMatchShapely)
{
    Ring closed = square(0, 0, 10);
    closed.push_back(closed.front());
    // The repeat is in the middle of the ring, so triangulateRings passes it on; build then maps
    // both corners onto one vertex and skips the segment between them.
    Ring repeatedCorner = {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<RingCase> cases = {
        {"square", {square(0, 0, 10)}, Status::Ok},
        {"closing repeat", {closed}, Status::Ok},
        {"repeated corner", {repeatedCorner}, Status::Ok},
        {"concave L", {{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, Status::Ok},
        {"one hole", {square(0, 0, 10), square(3, 3, 4)}, Status::Ok},
        {"two holes", {square(0, 0, 20), square(2, 2, 5), square(10, 12, 6)}, Status::Ok},
        {"hole touching outline", {square(0, 0, 10), {{0, 5}, {4, 3}, {4, 7}}}, Status::Ok},
        {"clockwise with hole", {{{0, 0}, {0, 8}, {8, 8}, {8, 0}}, square(1, 1, 2)}, Status::Ok},
        {"bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, Status::Crossing},
        {"hole crossing outline", {square(0, 0, 10), square(8, 8, 4)}, Status::Crossing},
    };
    std::vector<Result> results;
    std::vector<Shape> shapes;
    for (const RingCase& c : cases) {
        results.push_back(triangulateRings(c.rings));
        shapes.push_back({c.rings, centroids(results.back())});
    }
    const std::vector<Reference> refs = shapelyReferences(phototest::freshDir("triangulate_rings"), shapes);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RingCase& c = cases[i];
        const Result& r = results[i];
        const Reference& ref = refs[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(r.status, c.status) << r.message;
        if (c.status != Status::Ok) {
            EXPECT_FALSE(ref.valid);
            EXPECT_FALSE(r.message.empty());
            EXPECT_TRUE(r.triangles.empty());
            continue;
        }
        ASSERT_TRUE(ref.valid);
        double area = 0.0;
        for (const Triangle& t : r.triangles) {
            const double a = triangleArea(r, t);
            // Checked triangle by triangle, as the clockwise outline among the cases must give
            // counter-clockwise triangles too.
            EXPECT_GT(a, 0.0) << "counter-clockwise";
            area += a;
        }
        EXPECT_NEAR(area, ref.area, 1e-9 * ref.area);
        EXPECT_TRUE(ref.covers);
    }
}

// The row with two points has three entries but only two distinct places. The collinear row stops
// in build because its triangulation has no faces, while the open outline gets as far as collect,
// where its one face is reached from outside through the side that has no segment and so has
// nesting 0.
TEST(Triangulate, UnusableInputIsReported)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        std::vector<Point> points;
        std::vector<Segment> segments;
        Status status;
    } cases[] = {
        {"nan", {{0, 0}, {1, 0}, {nan, 1}}, {{0, 1}}, Status::NonFinite},
        {"infinite", {{0, 0}, {1, 0}, {1, inf}}, {}, Status::NonFinite},
        {"two points", {{0, 0}, {1, 0}, {1, 0}}, {{0, 1}}, Status::TooFewPoints},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}}, {{0, 1}, {1, 2}, {2, 0}}, Status::NoArea},
        {"open outline", {{0, 0}, {1, 0}, {1, 1}}, {{0, 1}, {1, 2}}, Status::NoArea},
        {"segment past the end", {{0, 0}, {1, 0}, {1, 1}}, {{0, 1}, {1, 3}}, Status::BadSegment},
        {"negative index", {{0, 0}, {1, 0}, {1, 1}}, {{-1, 1}}, Status::BadSegment},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = triangulateGraph(c.points, c.segments);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(r.triangles.empty());
    }
}

// A simple polygon of n corners splits into n - 2 triangles when no point is added, so 12 corners
// give 10 whether the ring is convex or a star.
TEST(Triangulate, NGonGivesNMinusTwoTrianglesInside)
{
    std::vector<Shape> shapes;
    for (int n : {3, 4, 5, 7, 12, 25, 60}) {
        for (bool star : {false, true}) {
            if (star && n < 6)
                continue;
            SCOPED_TRACE(std::to_string(n) + (star ? " star" : " convex"));
            Ring ring;
            for (int i = 0; i < n; ++i) {
                const double a = 2.0 * M_PI * i / n;
                // Odd corners of a star move in to 40, which makes the ring concave; the angle
                // still grows with i, so its sides do not cross.
                const double radius = star && i % 2 ? 40.0 : 100.0;
                ring.push_back({1000.0 + radius * std::cos(a), 2000.0 + radius * std::sin(a)});
            }
            const Result r = triangulateRings({ring});
            ASSERT_TRUE(r.ok()) << r.message;
            EXPECT_EQ(r.triangles.size(), std::size_t(n - 2));
            EXPECT_EQ(r.points.size(), std::size_t(n));
            shapes.push_back({{ring}, centroids(r)});
        }
    }
    for (const Reference& ref : shapelyReferences(phototest::freshDir("triangulate_ngon"), shapes))
        EXPECT_TRUE(ref.covers);
}

TEST(Triangulate, GraphKeepsEnclosedMinusHoleSeeds)
{
    // Outline, an inner square, and a point on the outline's edge (touching
    // is no crossing).
    std::vector<Point> points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 3}, {7, 3}, {7, 7}, {3, 7}, {5, 0}};
    // Point 8 is named by no segment but lies on (0, 1), so that side is split there on insertion.
    // Points 4 to 7 make the inner square of side 4.
    const std::vector<Segment> segments = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    // Without a seed the inner square stays filled: 100. A seed in it takes 16 away, a second seed
    // in the same square changes nothing, and one at (50, 50) is outside the mesh and has no
    // effect.
    const struct
    {
        std::vector<Point> seeds;
        double area;
    } cases[] = {{{}, 100.0}, {{{5, 5}}, 84.0}, {{{5, 5}, {6, 6}}, 84.0}, {{{50, 50}}, 100.0}};
    for (const auto& c : cases) {
        const Result r = triangulateGraph(points, segments, c.seeds);
        ASSERT_TRUE(r.ok()) << r.message;
        double area = 0.0;
        for (const Triangle& t : r.triangles)
            area += triangleArea(r, t);
        EXPECT_NEAR(area, c.area, 1e-9);
        EXPECT_EQ(r.points.size(), points.size());
        // Neighbours are symmetric.
        for (std::size_t t = 0; t < r.triangles.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                const int n = r.neighbours[t * 3 + std::size_t(k)];
                if (n < 0)
                    continue;
                // Two triangles of the mesh share at most one edge, so the neighbour must name t
                // exactly once.
                int back = 0;
                for (int j = 0; j < 3; ++j)
                    back += r.neighbours[std::size_t(n) * 3 + std::size_t(j)] == int(t);
                EXPECT_EQ(back, 1);
            }
    }
}

namespace {
struct P3
{
    float vx, vy, vz;
    float x() const { return vx; }
    float y() const { return vy; }
    float z() const { return vz; }
};
} // namespace

TEST(Triangulate, OutlineCleaning)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the case near two kept points, the third x of 2.6e-5 is within 1e-5 of both 1.8e-5 and
    // 3.3e-5 and maps to the lower index 0, although it lies in the cell of the other. The list
    // becomes 0 1, 1 0, 0 2, 2 0, of which 1 0 and 2 0 go as reversed repeats.
    const struct
    {
        const char* name;
        std::vector<P3> points;
        std::vector<int> segments;
        bool valid;
        std::size_t kept;
        // Expected list; after a non-finite point it equals the input, while the points are
        // already cut to those kept before it.
        std::vector<int> cleaned;
    } cases[] = {
        {"closing repeat", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 5}}, {0, 1, 1, 2, 2, 3, 3, 0}, true, 3,
         {0, 1, 1, 2, 2, 0, 0, 0}},
        {"repeated corner in the middle", {{0, 0, 0}, {1, 0, 0}, {1, 0.000001f, 0}, {1, 1, 0}, {0, 1, 0}},
         {0, 1, 1, 2, 2, 3, 3, 4, 4, 0}, true, 4, {0, 1, 1, 1, 1, 2, 2, 3, 3, 0}},
        {"a point near two kept ones, in the next cell, stands for the first",
         {{1.8e-5f, 0, 0}, {3.3e-5f, 0, 0}, {2.6e-5f, 0, 0}, {0, 1, 0}}, {0, 1, 1, 2, 2, 3, 3, 0}, true, 3,
         {0, 1, 0, 2}},
        {"repeats far out (UTM metres)", {{500000, 3300000, 0}, {500010, 3300000, 0}, {500000, 3300000, 1}},
         {0, 1, 1, 2}, true, 2, {0, 1}},
        {"far enough on one axis", {{0, 0, 0}, {0.00002f, 0, 0}, {0, 1, 0}}, {0, 1, 1, 2, 2, 0}, true, 3,
         {0, 1, 1, 2, 2, 0}},
        {"same segment twice", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 0, 1, 1, 2, 2, 0}, true, 3,
         {0, 1, 1, 2, 2, 0}},
        {"odd length keeps the lone end", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}, {0, 1, 1, 2, 3}, true, 3,
         {0, 1, 1, 2, 2}},
        {"nan in the fourth point", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, nan}, {3, 3, 0}}, {0, 1, 1, 2, 4, 0},
         false, 3, {0, 1, 1, 2, 4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<P3> points = c.points;
        std::vector<int> segments = c.segments;
        EXPECT_EQ(cleanOutline(points, segments), c.valid);
        EXPECT_EQ(points.size(), c.kept);
        EXPECT_EQ(segments, c.cleaned);
    }
}
