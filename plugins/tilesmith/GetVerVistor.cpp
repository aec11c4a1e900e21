/*
 * Turns the vertices of visited geometries into texture coordinates by way of UTM positions. Set
 * m_origin before the traversal, since project() adds it to each vertex; matrices of nodes above a
 * geometry are not applied. m_coords grows across geometries, so its entries follow the visiting
 * order.
 */
#include "GetVerVistor.h"

#include <earth/SpatialReference.h>

#include <osg/Geometry>

#include <limits>

GetVerVistor::GetVerVistor(const earth::SpatialReference* mapSRS)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_srs(mapSRS)
{
}

// Goes from world to longitude/latitude first, because the UTM zone is chosen from those.
bool GetVerVistor::project(const osg::Vec3& vertex, osg::Vec3d& utm) const
{
    const osg::Vec3d world = osg::Vec3d(vertex + osg::Vec3(m_origin));
    osg::Vec3d geo;
    if (!m_srs->transformFromWorld(world, geo))
        return false;
    const earth::SpatialReference* zone = m_srs->getGeographicSRS()->createUTMFromLonLat(geo.x(), geo.y());
    return zone && m_srs->getGeographicSRS()->transform(geo, zone, utm);
}

void GetVerVistor::apply(osg::Geometry& geometry)
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    if (!vertices || !m_srs)
        return;
    double maxX = std::numeric_limits<double>::min(), maxY = maxX;
    double minX = std::numeric_limits<double>::max(), minY = minX;
    std::vector<osg::Vec3d> projected;
    for (const osg::Vec3& v : *vertices) {
        osg::Vec3d p;
        project(v, p);
        projected.push_back(p);
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
    }
    // Each geometry is scaled by its own extent: with x from 500 to 700, a vertex at 550 gets
    // 0.25.
    for (const osg::Vec3d& p : projected)
        m_coords.emplace_back((p.x() - minX) / (maxX - minX), (p.y() - minY) / (maxY - minY));
}
