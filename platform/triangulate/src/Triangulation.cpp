/*
 * Meshes planar outlines with CGAL's constrained Delaunay triangulation and reports unusable input
 * as a status. Both entry points run the same chain on a fresh triangulation: build checks and
 * inserts points and segments, markNesting numbers the faces by how many segments lie between them
 * and the outside, and collect copies the wanted faces out. They differ in what they keep:
 * triangulateGraph takes the enclosed faces not flooded from a hole seed, triangulateRings those
 * at odd nesting. The steps share state through the info fields of faces and vertices, so their
 * order is fixed.
 */
#include "triangulate/Triangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <deque>
#include <exception>

namespace triangulate {
namespace {

// Marks CGAL stores in each face. The defaults mean not visited yet, so the marking works only
// once per triangulation.
struct FaceInfo
{
    int nesting = -1;   // ring edges crossed to reach the face from outside
    bool hole = false;  // reached from a hole seed
    int index = -1;     // index in the result, -1 when left out
};

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Segments may touch and overlap; a crossing, which would need a new point,
// throws Intersection_of_constraints_exception.
using Itag = CGAL::No_constraint_intersection_requiring_constructions_tag;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, Itag>;
using FaceHandle = Cdt::Face_handle;
using VertexHandle = Cdt::Vertex_handle;

Result failure(Status status, const std::string& message)
{
    Result r;
    r.status = status;
    r.message = message;
    return r;
}

// A face's nesting is the number of constrained edges crossed to reach it
// from the infinite face: breadth-first within a level, the constrained
// edges met lead to the next level.
void markLevel(Cdt& cdt, FaceHandle start, int nesting, std::deque<Cdt::Edge>& border)
{
    // Several border edges can lead into one region; the first one popped numbers it and the rest
    // end here.
    if (start->info().nesting != -1)
        return;
    std::deque<FaceHandle> todo{start};
    start->info().nesting = nesting;
    while (!todo.empty()) {
        FaceHandle f = todo.front();
        todo.pop_front();
        for (int i = 0; i < 3; ++i) {
            FaceHandle n = f->neighbor(i);
            if (n->info().nesting != -1)
                continue;
            // The far side of a segment with a loose end may still be reached round that end at
            // this same level; its queued edge then comes to nothing in the check at the top.
            if (cdt.is_constrained(Cdt::Edge(f, i))) {
                border.push_back(Cdt::Edge(f, i));
            } else {
                n->info().nesting = nesting;
                todo.push_back(n);
            }
        }
    }
}

// The queue is first in, first out, so the edges of one level are crossed before those of the next
// and a face gets the smallest count. A square with a square hole gives 0 outside, 1 between the
// two and 2 in the hole.
void markNesting(Cdt& cdt)
{
    std::deque<Cdt::Edge> border;
    markLevel(cdt, cdt.infinite_face(), 0, border);
    while (!border.empty()) {
        const Cdt::Edge e = border.front();
        border.pop_front();
        FaceHandle n = e.first->neighbor(e.second);
        markLevel(cdt, n, e.first->info().nesting + 1, border);
    }
}

// start must be finite and not marked yet. Faces are marked when queued, so none is queued twice,
// and the flood stops at segments and at the hull.
void floodHole(Cdt& cdt, FaceHandle start)
{
    std::deque<FaceHandle> todo{start};
    start->info().hole = true;
    while (!todo.empty()) {
        FaceHandle f = todo.front();
        todo.pop_front();
        for (int i = 0; i < 3; ++i) {
            FaceHandle n = f->neighbor(i);
            if (n->info().hole || cdt.is_infinite(n) || cdt.is_constrained(Cdt::Edge(f, i)))
                continue;
            n->info().hole = true;
            todo.push_back(n);
        }
    }
}

// Two passes, because a neighbour's index can be written only after the kept faces have their
// numbers. Faces left out carry -1, which lands in neighbours as the mesh boundary.
template <class Keep>
Result collect(Cdt& cdt, const std::vector<Point>& points, Keep keep)
{
    Result r;
    int count = 0;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        f->info().index = keep(f->info()) ? count++ : -1;
    if (count == 0)
        return failure(Status::NoArea, "the outline encloses no area");
    r.triangles.resize(std::size_t(count));
    r.neighbours.assign(std::size_t(count) * 3, -1);
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        const int t = f->info().index;
        if (t < 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            r.triangles[std::size_t(t)][std::size_t(k)] = f->vertex(k)->info();
            FaceHandle n = f->neighbor(k);
            if (!cdt.is_infinite(n))
                r.neighbours[std::size_t(t) * 3 + std::size_t(k)] = n->info().index;
        }
    }
    r.points = points;
    r.status = Status::Ok;
    return r;
}

// Inserts the points (a repeat maps onto the first) and the segments; fills
// `error` when the input cannot be meshed.
bool build(Cdt& cdt, const std::vector<Point>& points, const std::vector<Segment>& segments, Result& error)
{
    for (const Point& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            error = failure(Status::NonFinite, "a point has a coordinate that is not a finite number");
            return false;
        }
    std::vector<VertexHandle> vertex(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // An unchanged vertex count means insert returned the vertex already there, which keeps
        // the first point's index. With (0,0), (10,0), (10,0) the third point shares the second's
        // vertex, whose info stays 1.
        const std::size_t before = cdt.number_of_vertices();
        vertex[i] = cdt.insert(K::Point_2(points[i].x, points[i].y));
        if (cdt.number_of_vertices() != before)
            vertex[i]->info() = int(i);
    }
    if (cdt.number_of_vertices() < 3) {
        error = failure(Status::TooFewPoints, "fewer than three distinct points");
        return false;
    }
    for (const Segment& s : segments)
        if (s[0] < 0 || s[1] < 0 || std::size_t(s[0]) >= points.size() || std::size_t(s[1]) >= points.size()) {
            error = failure(Status::BadSegment, "a segment names a point that does not exist");
            return false;
        }
    // A segment through a point or along another is split and accepted; a true crossing throws,
    // and the half-filled triangulation is then abandoned by the caller.
    try {
        for (const Segment& s : segments) {
            VertexHandle a = vertex[std::size_t(s[0])];
            VertexHandle b = vertex[std::size_t(s[1])];
            if (a != b)
                cdt.insert_constraint(a, b);
        }
    } catch (const Cdt::Intersection_of_constraints_exception&) {
        error = failure(Status::Crossing, "two segments of the outline cross");
        return false;
    }
    if (cdt.dimension() < 2) {
        error = failure(Status::NoArea, "the points lie on one line");
        return false;
    }
    return true;
}

} // namespace

Result triangulateGraph(const std::vector<Point>& points, const std::vector<Segment>& segments,
                        const std::vector<Point>& holeSeeds)
{
    try {
        Cdt cdt;
        Result error;
        if (!build(cdt, points, segments, error))
            return error;
        markNesting(cdt);
        for (const Point& seed : holeSeeds) {
            if (!std::isfinite(seed.x) || !std::isfinite(seed.y))
                return failure(Status::NonFinite, "a hole seed is not a finite point");
            FaceHandle f = cdt.locate(K::Point_2(seed.x, seed.y));
            // A seed outside the hull lands in an infinite face and is ignored, as is one whose
            // region an earlier seed has flooded.
            if (f != FaceHandle() && !cdt.is_infinite(f) && !f->info().hole)
                floodHole(cdt, f);
        }
        // Any nesting above 0 counts, so an inner ring without a seed stays filled.
        return collect(cdt, points, [](const FaceInfo& i) { return i.nesting > 0 && !i.hole; });
    } catch (const std::exception& e) {
        return failure(Status::Failed, std::string("triangulation failed: ") + e.what());
    }
}

Result triangulateRings(const std::vector<std::vector<Point>>& rings)
{
    std::vector<Point> points;
    std::vector<Segment> segments;
    for (const auto& ring : rings) {
        std::size_t n = ring.size();
        if (n > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
            --n;
        // Ring indices start at first and the modulus closes the ring: a second ring of four after
        // a first of four gives (4,5), (5,6), (6,7), (7,4).
        const int first = int(points.size());
        for (std::size_t i = 0; i < n; ++i) {
            points.push_back(ring[i]);
            segments.push_back({first + int(i), first + int((i + 1) % n)});
        }
    }
    try {
        Cdt cdt;
        Result error;
        if (!build(cdt, points, segments, error))
            return error;
        markNesting(cdt);
        return collect(cdt, points, [](const FaceInfo& i) { return i.nesting % 2 == 1; });
    } catch (const std::exception& e) {
        return failure(Status::Failed, std::string("triangulation failed: ") + e.what());
    }
}

const char* statusText(Status status)
{
    switch (status) {
    case Status::Ok: return "ok";
    case Status::NonFinite: return "not a finite number";
    case Status::TooFewPoints: return "too few points";
    case Status::BadSegment: return "bad segment";
    case Status::Crossing: return "segments cross";
    case Status::NoArea: return "no area";
    case Status::Failed: return "failed";
    }
    return "failed";
}

} // namespace triangulate
