#include "MapFrame.h"

#include <engine/Console.h>
#include <scenehub/Scenehub.h>

#include <osg/BoundingBox>

#include <atomic>

namespace ductnet {

std::vector<osg::Matrixd> mapToWorld(const earth::SpatialReference* srs, const std::vector<osg::Vec3d>& at)
{
    if (!srs || !srs->getGeocentricSRS())
        return std::vector<osg::Matrixd>(at.size(), osg::Matrixd::identity());
    // Each point and its four neighbours 100 m east, west, north and south,
    // converted in one call.
    const double step = 100.0;
    std::vector<osg::Vec3d> points;
    points.reserve(5 * at.size());
    for (const osg::Vec3d& c : at)
        for (const osg::Vec3d& d : {osg::Vec3d(), osg::Vec3d(step, 0, 0), osg::Vec3d(-step, 0, 0),
                                    osg::Vec3d(0, step, 0), osg::Vec3d(0, -step, 0)})
            points.push_back(c + d);
    srs->transform(points, srs->getGeocentricSRS());
    std::vector<osg::Matrixd> out;
    out.reserve(at.size());
    for (size_t i = 0; i < at.size(); ++i) {
        const osg::Vec3d* w = &points[5 * i];
        const osg::Vec3d& c = at[i];
        const osg::Vec3d east = (w[1] - w[2]) / (2 * step), north = (w[3] - w[4]) / (2 * step);
        osg::Vec3d up = east ^ north;
        up.normalize();
        const osg::Vec3d origin = w[0] - east * c.x() - north * c.y() - up * c.z();
        out.emplace_back(east.x(), east.y(), east.z(), 0, north.x(), north.y(), north.z(), 0, up.x(), up.y(), up.z(),
                         0, origin.x(), origin.y(), origin.z(), 1);
    }
    return out;
}

osg::Matrixd mapToWorld(const earth::SpatialReference* srs, const osg::Vec3d& c)
{
    return mapToWorld(srs, std::vector<osg::Vec3d>{c}).front();
}

MapFrame::MapFrame() : MapFrame(g_playerManager.heightSRS().get()) {}

MapFrame::MapFrame(const earth::SpatialReference* srs)
{
    if (srs && srs->isProjected() && srs->getGeocentricSRS()) {
        m_srs = srs;
        return;
    }
    // Said once: tunnels and digs then miss the clicked places on a globe.
    static std::atomic<bool> told{false};
    if (srs && !told.exchange(true))
        e3d::Console::Instance()->Warning("管线坐标系不是平面坐标系，隧道和开挖按场景坐标放置");
}

osg::Vec3d MapFrame::toMap(const osg::Vec3d& world) const
{
    osg::Vec3d out = world;
    if (m_srs.valid())
        m_srs->getGeocentricSRS()->transform(world, m_srs.get(), out);
    return out;
}

osg::ref_ptr<osg::Vec3dArray> MapFrame::toMap(const osg::Vec3dArray* world) const
{
    if (!world)
        return nullptr;
    osg::ref_ptr<osg::Vec3dArray> out = new osg::Vec3dArray;
    for (const osg::Vec3d& p : *world)
        out->push_back(toMap(p));
    return out;
}

double MapFrame::ground(double x, double y) const
{
    return m_srs.valid() ? g_playerManager.getHeight(x, y) : 0.0;
}

osg::Matrixd MapFrame::placing(const osg::Vec3d& at) const
{
    return m_srs.valid() ? mapToWorld(m_srs.get(), at) : osg::Matrixd::identity();
}

osg::Vec3d MapFrame::middle(const osg::Vec3dArray* points)
{
    osg::BoundingBoxd box;
    if (points)
        for (const osg::Vec3d& p : *points)
            box.expandBy(p);
    return box.valid() ? box.center() : osg::Vec3d();
}

} // namespace ductnet
