/*
 * Turns an outline of points and index pairs into a triangle mesh with neighbours. The constructor
 * cleans the caller's vectors and copies them, so later changes to those do not reach run(). run()
 * builds the result from the copies, getResult() hands it out, and release() drops the result but
 * keeps the input, so run() can be called again.
 */
#include "PolygonTriangulator.h"

#include <triangulate/OutlineCleaning.h>
#include <triangulate/Triangulation.h>

namespace sightline {

CPolygonTriangulator::CPolygonTriangulator(const std::string& switches, std::vector<osg::Vec3f>& points,
                                           std::vector<int>& segments)
{
    if (!triangulate::cleanOutline(points, segments)) {
        m_valid = false;
        return;
    }
    m_valid = points.size() >= 3;
    if (!m_valid)
        return;
    m_switches = switches.substr(0, 63);
    m_xy.reserve(points.size() * 2);
    for (const osg::Vec3f& p : points) {
        m_xy.push_back(p.x());
        m_xy.push_back(p.y());
    }
    // The integer division drops an unpaired last index: 7 indices give 7 / 2 * 2 = 6.
    m_segments.assign(segments.begin(), segments.begin() + segments.size() / 2 * 2);
}

CPolygonTriangulator::~CPolygonTriangulator()
{
    release();
}

bool CPolygonTriangulator::run()
{
    if (!m_valid)
        return false;
    std::vector<triangulate::Point> points(m_xy.size() / 2);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = triangulate::Point{m_xy[2 * i], m_xy[2 * i + 1]};
    std::vector<triangulate::Segment> segments;
    for (size_t s = 0; s + 1 < m_segments.size(); s += 2)
        segments.push_back(triangulate::Segment{m_segments[s], m_segments[s + 1]});
    const triangulate::Result result = triangulate::triangulateGraph(points, segments);
    if (!result.ok()) {
        // Crossing segments would need new points: there is no mesh whose
        // vertices are the caller's points.
        release();
        m_failed = true;
        return false;
    }
    m_failed = false;
    // A successful run adds no points, so the output vertices are the input ones and the triangle
    // indices fit both.
    m_outXy = m_xy;
    m_triangles.clear();
    for (const triangulate::Triangle& t : result.triangles)
        m_triangles.push_back(TriIndices{{t[0], t[1], t[2]}});
    m_neighbours = result.neighbours;
    return true;
}

void CPolygonTriangulator::getResult(std::vector<int>& neighbours, std::vector<TriIndices>& triangles,
                                     std::vector<osg::Vec3f>& vertices) const
{
    // This tests the input, not the run: after a failed run() on valid input the caller's vectors
    // are replaced by empty ones.
    if (!m_valid)
        return;
    neighbours = m_neighbours;
    triangles = m_triangles;
    vertices.clear();
    vertices.reserve(m_outXy.size() / 2);
    for (size_t i = 0; i + 1 < m_outXy.size(); i += 2)
        vertices.emplace_back(static_cast<float>(m_outXy[i]), static_cast<float>(m_outXy[i + 1]), 0.0f);
}

void CPolygonTriangulator::release()
{
    // Swapping with a temporary gives the memory back, whereas clear() would keep the capacity.
    std::vector<double>().swap(m_outXy);
    std::vector<TriIndices>().swap(m_triangles);
    std::vector<int>().swap(m_neighbours);
}

} // namespace sightline
