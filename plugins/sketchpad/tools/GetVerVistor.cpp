/*
 * Projects the vertices of visited geometries to UTM metres and normalises them into texture
 * coordinates. The caller sets origin before the traversal and reads coordinates afterwards. Each
 * geometry takes two passes, since the scale is known only once its whole extent has been
 * gathered. Results accumulate over geometries, so a reused visitor keeps its earlier entries.
 */
#include "GetVerVistor.h"

#include "DrawTool.h"

#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <osg/Geometry>

#include <algorithm>
#include <cmath>

namespace sketchpad {

GetVerVistor::GetVerVistor(const earth::SpatialReference* mapSRS)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_srs(mapSRS)
{
    if (!m_srs.valid())
        if (earth::MapNode* map = mapNode())
            m_srs = map->getMapSRS();
}

bool GetVerVistor::toUtm(const osg::Vec3f& vertex, osg::Vec2d& out) const
{
    // In double precision: a geocentric origin rounded to float would move
    // the vertex by up to half a metre.
    const osg::Vec3d world = osg::Vec3d(vertex) + origin;
    osg::Vec3d geo, utm;
    if (!m_srs->transformFromWorld(world, geo))
        return false;
    const earth::SpatialReference* zone = m_srs->createUTMFromLonLat(geo.x(), geo.y());
    if (!zone || !m_srs->transform(geo, zone, utm))
        return false;
    out.set(utm.x(), utm.y());
    return true;
}

void GetVerVistor::apply(osg::Geometry& geometry)
{
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry.getVertexArray());
    if (!vertices || !m_srs.valid())
        return;
    std::vector<osg::Vec2d> planar;
    // The box starts inverted. If no vertex projects, width and height stay negative and the
    // coordinates come out as 0.
    double minE = HUGE_VAL, minN = HUGE_VAL, maxE = -HUGE_VAL, maxN = -HUGE_VAL;
    for (const osg::Vec3f& v : *vertices) {
        // A failed vertex keeps its slot as NaN, so the output still matches the vertex order.
        osg::Vec2d p(NAN, NAN);
        if (toUtm(v, p)) {
            minE = std::min(minE, p.x());
            maxE = std::max(maxE, p.x());
            minN = std::min(minN, p.y());
            maxN = std::max(maxN, p.y());
        }
        planar.push_back(p);
    }
    // A box without width or height gives 0 along that axis.
    const double width = maxE - minE, height = maxN - minN;
    for (const osg::Vec2d& p : planar) {
        // With eastings from 500000 to 500200, a vertex at 500050 gets 0.25.
        const double u = width > 0 && std::isfinite(p.x()) ? (p.x() - minE) / width : 0.0;
        const double v = height > 0 && std::isfinite(p.y()) ? (p.y() - minN) / height : 0.0;
        coordinates->push_back(osg::Vec2(float(u), float(v)));
    }
}

} // namespace sketchpad
