#include "PolygonTriangulator.h"

#include "TriangulateCore.h"

#include <cmath>

namespace sightline {

CPolygonTriangulator::CPolygonTriangulator(const std::string& switches, std::vector<osg::Vec3f>& points,
                                           std::vector<int>& segments)
{
    const std::vector<osg::Vec3f> given = points;
    points.clear();
    std::vector<int> renumber(given.size(), -1);
    for (size_t i = 0; i < given.size(); ++i) {
        const osg::Vec3f& p = given[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z())) {
            m_valid = false;
            return;
        }
        int match = -1;
        for (size_t k = 0; k < points.size() && match < 0; ++k)
            if (std::fabs(points[k].x() - p.x()) < 1e-5f && std::fabs(points[k].y() - p.y()) < 1e-5f)
                match = static_cast<int>(k);
        if (match < 0) {
            match = static_cast<int>(points.size());
            points.push_back(p);
        }
        renumber[i] = match;
    }
    std::vector<int> cleaned;
    for (size_t s = 0; s + 1 < segments.size(); s += 2) {
        const int a0 = segments[s], b0 = segments[s + 1];
        const int a = a0 >= 0 && static_cast<size_t>(a0) < renumber.size() ? renumber[a0] : -1;
        const int b = b0 >= 0 && static_cast<size_t>(b0) < renumber.size() ? renumber[b0] : -1;
        bool repeat = false;
        for (size_t k = 0; k < cleaned.size(); ++k)
            if (cleaned[k] == a) {
                repeat = cleaned[k ^ 1] == b;
                break;
            }
        if (!repeat) {
            cleaned.push_back(a);
            cleaned.push_back(b);
        }
    }
    segments = cleaned;
    m_valid = points.size() >= 3;
    if (!m_valid)
        return;
    m_switches = switches.substr(0, 63);
    m_xy.reserve(points.size() * 2);
    for (const osg::Vec3f& p : points) {
        m_xy.push_back(p.x());
        m_xy.push_back(p.y());
    }
    m_segments = cleaned;
}

CPolygonTriangulator::~CPolygonTriangulator()
{
    release();
}

bool CPolygonTriangulator::run()
{
    if (!m_valid)
        return false;
    TriangulationResult result;
    if (!triangulateConstrained(m_xy, m_segments, result)) {
        release();
        return false;
    }
    m_outXy.swap(result.xy);
    m_triangles.swap(result.triangles);
    m_neighbours.swap(result.neighbours);
    return true;
}

void CPolygonTriangulator::getResult(std::vector<int>& neighbours, std::vector<TriIndices>& triangles,
                                     std::vector<osg::Vec3f>& vertices) const
{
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
    std::vector<double>().swap(m_outXy);
    std::vector<TriIndices>().swap(m_triangles);
    std::vector<int>().swap(m_neighbours);
}

} // namespace sightline
