// CPolygonTriangulator: a planar triangle mesh over the inside of closed
// polygons given as points and boundary segments (index pairs).
//
// Only x and y take part; the caller keeps z and copies it onto the mesh
// vertices afterwards (vertex i is kept point i; points the triangulation
// has to add where segments cross come after them, so a caller can tell a
// clean polygon by comparing the counts).
//
// The constructor cleans the caller's vectors in place:
// - points are taken in order; a point with a NaN or infinite coordinate
//   makes the triangulator invalid and ends the cleaning (the vector then
//   holds the points kept before it, the segments are left alone);
// - a point within 1e-5 on both axes of a kept point is dropped and the
//   segment ends that named it name the kept point;
// - a pair (a, b) is dropped when the first pair already kept that holds a
//   is (a, b) too; an odd last index is ignored;
// - fewer than 3 kept points make it invalid.
// Inside is what the segments enclose (a ring inside another is not a
// hole: there is no hole list). Segments that cross would need new points:
// run() then fails and the result is empty, so the point counts differ.
// The triangulation is platform/triangulate's (CGAL), shared with the
// airport clearance surfaces.
//
// Use: construct, run(), getResult(), release(). Everything on the caller's
// thread; nothing is shared between objects.
#pragma once

#include "TerrainVolumes.h"

#include <osg/Vec3f>

#include <string>
#include <vector>

namespace sightline {

class CPolygonTriangulator
{
public:
    // switches: the triangulation's switch text ("pzAevnQ", kept for the
    // record; the triangulation always works as these switches ask: the
    // inside of the segments, indices from zero, neighbours, quietly).
    CPolygonTriangulator(const std::string& switches, std::vector<osg::Vec3f>& points, std::vector<int>& segments);
    ~CPolygonTriangulator();
    CPolygonTriangulator(const CPolygonTriangulator&) = delete;
    CPolygonTriangulator& operator=(const CPolygonTriangulator&) = delete;

    bool valid() const { return m_valid; }
    // Triangulates; false when invalid or the triangulation failed (then
    // everything is released and the result is empty).
    bool run();
    // When valid, replaces the vectors' contents with the result (z = 0 on
    // the vertices; neighbours: three per triangle, -1 where none); when
    // invalid, leaves them untouched.
    void getResult(std::vector<int>& neighbours, std::vector<TriIndices>& triangles,
                   std::vector<osg::Vec3f>& vertices) const;
    // Frees the result; safe to call again.
    void release();

private:
    std::string m_switches;
    std::vector<double> m_xy;
    std::vector<int> m_segments;
    std::vector<TriIndices> m_triangles;
    std::vector<int> m_neighbours;
    std::vector<double> m_outXy;
    bool m_valid = true;
    bool m_failed = false;
};

} // namespace sightline
