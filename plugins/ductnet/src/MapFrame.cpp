#include "MapFrame.h"

#include "Parallel.h"

#include <engine/Console.h>
#include <scenehub/Scenehub.h>

#include <osg/BoundingBox>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace ductnet {

namespace {

// The same system in a PROJ context of its own for helper thread t (a
// context serves one thread at a time: the system's own would make the
// threads wait for each other). Made once per system and thread.
const earth::SpatialReference* twin(const earth::SpatialReference* srs, size_t t)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, size_t>, osg::ref_ptr<earth::SpatialReference>> twins;
    const auto key = std::make_pair(srs->getHorizInitString() + "|" + srs->getVertInitString(), t);
    std::lock_guard<std::mutex> lock(mutex);
    osg::ref_ptr<earth::SpatialReference>& found = twins[key];
    if (!found.valid())
        found = earth::SpatialReference::create(srs->getHorizInitString(), srs->getVertInitString());
    return found.get();
}

// Each point and its four neighbours 100 m east, west, north and south.
const double kStep = 100.0;
std::vector<osg::Vec3d> withNeighbours(const osg::Vec3d* at, size_t n)
{
    std::vector<osg::Vec3d> points;
    points.reserve(5 * n);
    for (size_t i = 0; i < n; ++i)
        for (const osg::Vec3d& d : {osg::Vec3d(), osg::Vec3d(kStep, 0, 0), osg::Vec3d(-kStep, 0, 0),
                                    osg::Vec3d(0, kStep, 0), osg::Vec3d(0, -kStep, 0)})
            points.push_back(at[i] + d);
    return points;
}

// The maps of n points from their converted neighbourhoods.
void mapsOf(const osg::Vec3d* at, size_t n, const std::vector<osg::Vec3d>& points, osg::Matrixd* out)
{
    for (size_t i = 0; i < n; ++i) {
        const osg::Vec3d* w = &points[5 * i];
        const osg::Vec3d& c = at[i];
        const osg::Vec3d east = (w[1] - w[2]) / (2 * kStep), north = (w[3] - w[4]) / (2 * kStep);
        osg::Vec3d up = east ^ north;
        up.normalize();
        const osg::Vec3d origin = w[0] - east * c.x() - north * c.y() - up * c.z();
        out[i].set(east.x(), east.y(), east.z(), 0, north.x(), north.y(), north.z(), 0, up.x(), up.y(), up.z(), 0,
                   origin.x(), origin.y(), origin.z(), 1);
    }
}

} // namespace

std::vector<osg::Matrixd> mapToWorld(const earth::SpatialReference* srs, const std::vector<osg::Vec3d>& at)
{
    if (!srs || !srs->getGeocentricSRS())
        return std::vector<osg::Matrixd>(at.size(), osg::Matrixd::identity());
    std::vector<osg::Matrixd> out(at.size());
    // A leaf's thousands of points in runs, each converted on its own thread
    // in a context of its own; a point's map is the same whichever run it
    // is in. A run that fails (a point no map has) makes the whole batch go
    // the one-call way below, as it always did.
    const size_t runs = at.size() >= 512 ? std::min<size_t>(workThreads(), 8) : 1;
    if (runs > 1) {
        const size_t length = (at.size() + runs - 1) / runs;
        std::vector<char> converted(runs, 0);
        forEachIndex(runs, [&](size_t r) {
            const size_t from = r * length, n = std::min(at.size(), from + length) - std::min(at.size(), from);
            if (n == 0) {
                converted[r] = 1;
                return;
            }
            const earth::SpatialReference* own = r == 0 ? srs : twin(srs, r);
            std::vector<osg::Vec3d> points = withNeighbours(&at[from], n);
            if (own && own->getGeocentricSRS() && own->transform(points, own->getGeocentricSRS())) {
                mapsOf(&at[from], n, points, &out[from]);
                converted[r] = 1;
            }
        });
        if (std::all_of(converted.begin(), converted.end(), [](char c) { return c != 0; }))
            return out;
    }
    std::vector<osg::Vec3d> points = withNeighbours(at.data(), at.size());
    srs->transform(points, srs->getGeocentricSRS());
    mapsOf(at.data(), at.size(), points, out.data());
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
