// The ground height the tools ask for at planimetric points (pipe database
// coordinates), from any thread: one elevation query, used under a lock.
#include <scenehub/Scenehub.h>

#include <earth/ElevationQuery.h>
#include <earth/GeoData.h>
#include <earth/Layer.h>
#include <earth/Map.h>
#include <earth/SpatialReference.h>

CXPlayerManager::CXPlayerManager() = default;
CXPlayerManager::~CXPlayerManager() = default;

void CXPlayerManager::setHeightMap(const earth::Map* map)
{
    std::lock_guard<std::mutex> lock(m_heightMutex);
    m_heightMap = map;
    m_heightQuery.reset(map ? new earth::ElevationQuery(map) : nullptr);
}

void CXPlayerManager::setHeightSRS(const earth::SpatialReference* srs)
{
    std::lock_guard<std::mutex> lock(m_heightMutex);
    m_heightSrs = srs;
}

osg::ref_ptr<const earth::SpatialReference> CXPlayerManager::heightSRS() const
{
    std::lock_guard<std::mutex> lock(m_heightMutex);
    if (m_heightSrs.valid())
        return m_heightSrs;
    return m_heightMap.valid() ? m_heightMap->getSRS() : nullptr;
}

double CXPlayerManager::getHeight(double x, double y) const
{
    // The query keeps a cache of height tiles and the layers' readers are
    // not made for several threads: one caller at a time.
    std::lock_guard<std::mutex> lock(m_heightMutex);
    if (!m_heightQuery)
        return 0.0;
    const earth::SpatialReference* srs = m_heightSrs.valid() ? m_heightSrs.get() : m_heightMap->getSRS();
    if (!srs)
        return 0.0;
    const float h = m_heightQuery->getElevation(earth::GeoPoint(srs, x, y, 0.0, earth::ALTMODE_ABSOLUTE));
    return h == earth::NO_DATA_VALUE ? 0.0 : double(h);
}
