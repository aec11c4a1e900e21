#include "MapFrame.h"

#include <engine/Console.h>
#include <scenehub/Scenehub.h>

#include <osg/BoundingBox>

#include <atomic>

namespace ductnet {

osg::Matrixd mapToWorld(const earth::SpatialReference* srs, const osg::Vec3d& c)
{
    if (!srs || !srs->getGeocentricSRS())
        return osg::Matrixd::identity();
    auto world = [srs](const osg::Vec3d& p) {
        osg::Vec3d out;
        srs->transform(p, srs->getGeocentricSRS(), out);
        return out;
    };
    const double step = 100.0;
    const osg::Vec3d east = (world(c + osg::Vec3d(step, 0, 0)) - world(c - osg::Vec3d(step, 0, 0))) / (2 * step);
    const osg::Vec3d north = (world(c + osg::Vec3d(0, step, 0)) - world(c - osg::Vec3d(0, step, 0))) / (2 * step);
    osg::Vec3d up = east ^ north;
    up.normalize();
    const osg::Vec3d origin = world(c) - east * c.x() - north * c.y() - up * c.z();
    return osg::Matrixd(east.x(), east.y(), east.z(), 0, north.x(), north.y(), north.z(), 0, up.x(), up.y(), up.z(), 0,
                        origin.x(), origin.y(), origin.z(), 1);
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
