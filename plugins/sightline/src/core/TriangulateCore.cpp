/*
 * Triangulates points with fixed segments through CGAL and keeps only the triangles inside the
 * rings that the segments form. Points are inserted first, since segments refer to them by index,
 * and vertices created by crossings are numbered afterwards. markNesting then labels the faces,
 * and the output loops read those labels. Indices and nesting levels are stored in the
 * triangulation's own vertices and faces.
 */
#include "TriangulateCore.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <exception>
#include <list>
#include <map>

namespace sightline {
namespace {

// -1 marks a vertex that has no number yet, which is how points added at crossings are recognised.
struct VertexInfo
{
    int index = -1;
};
// Odd levels are inside: 1 is within an outer ring, 2 a hole in it, 3 an island in the hole. For
// the unvisited value, -1 % 2 is -1, so it does not count as inside.
struct FaceInfo
{
    int nesting = -1;
    bool inside() const { return nesting % 2 == 1; }
};

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, K>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;

// Nesting level of every face: 0 outside every ring, +1 across each
// constrained edge.
void markNesting(CDT& cdt)
{
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        f->info().nesting = -1;
    std::list<CDT::Edge> border;
    auto flood = [&](CDT::Face_handle start, int level) {
        if (start->info().nesting != -1)
            return;
        std::list<CDT::Face_handle> queue{start};
        while (!queue.empty()) {
            CDT::Face_handle f = queue.front();
            queue.pop_front();
            // A face can be queued by several neighbours before it is labelled, so it is checked
            // again here.
            if (f->info().nesting != -1)
                continue;
            f->info().nesting = level;
            for (int i = 0; i < 3; ++i) {
                CDT::Face_handle n = f->neighbor(i);
                if (n->info().nesting != -1)
                    continue;
                // A fixed edge stops the fill and is kept as a starting point for the next level.
                if (cdt.is_constrained(CDT::Edge(f, i)))
                    border.push_back(CDT::Edge(f, i));
                else
                    queue.push_back(n);
            }
        }
    };
    // The infinite face lies outside every ring, so counting has to begin there.
    flood(cdt.infinite_face(), 0);
    // Edges are taken in the order found, so levels are finished from the outside inwards. An edge
    // whose far side already has a level is passed over.
    while (!border.empty()) {
        CDT::Edge e = border.front();
        border.pop_front();
        CDT::Face_handle n = e.first->neighbor(e.second);
        if (n->info().nesting == -1)
            flood(n, e.first->info().nesting + 1);
    }
}

} // namespace

bool triangulateConstrained(const std::vector<double>& xy, const std::vector<int>& segments,
                            TriangulationResult& out, std::string* why)
{
    out = TriangulationResult();
    try {
        CDT cdt;
        const int n = static_cast<int>(xy.size() / 2);
        std::vector<CDT::Vertex_handle> handles(n);
        for (int i = 0; i < n; ++i) {
            handles[i] = cdt.insert(CDT::Point(xy[2 * i], xy[2 * i + 1]));
            // Inserting a point at an occupied position returns the existing vertex, which keeps
            // its first index. If points 0 and 3 coincide, triangles use 0, yet 3 keeps its place
            // in the output.
            if (handles[i]->info().index < 0)
                handles[i]->info().index = i;
        }
        for (size_t s = 0; s + 1 < segments.size(); s += 2) {
            const int a = segments[s], b = segments[s + 1];
            // Skips segments with an index out of range and those whose two ends are the same
            // vertex.
            if (a < 0 || b < 0 || a >= n || b >= n || handles[a] == handles[b])
                continue;
            cdt.insert_constraint(handles[a], handles[b]);
        }
        // Points added where segments cross come after the input points.
        std::vector<CDT::Vertex_handle> order(handles.begin(), handles.end());
        // Added points are numbered from n upwards, so input indices stay valid in out.xy.
        for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v)
            if (v->info().index < 0) {
                v->info().index = static_cast<int>(order.size());
                order.push_back(v);
            }
        out.xy.reserve(order.size() * 2);
        for (const auto& v : order) {
            out.xy.push_back(v->point().x());
            out.xy.push_back(v->point().y());
        }
        markNesting(cdt);
        // Neighbours need a second pass, because a triangle may border one that is numbered later.
        std::map<CDT::Face_handle, int> faceIndex;
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
            if (f->info().inside()) {
                const int k = static_cast<int>(out.triangles.size());
                faceIndex[f] = k;
                TriIndices t;
                for (int i = 0; i < 3; ++i)
                    t.v[i] = f->vertex(i)->info().index;
                out.triangles.push_back(t);
            }
        out.neighbours.reserve(out.triangles.size() * 3);
        // The same order as the pass above, so entries 3k to 3k + 2 belong to triangle k. Entry i
        // is the neighbour opposite vertex i, or -1 when that face is not inside.
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
            if (f->info().inside())
                for (int i = 0; i < 3; ++i) {
                    auto it = faceIndex.find(f->neighbor(i));
                    out.neighbours.push_back(it == faceIndex.end() ? -1 : it->second);
                }
        return true;
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
    }
    // Reached only after an exception; drops whatever had been filled in by then.
    out = TriangulationResult();
    return false;
}

} // namespace sightline
