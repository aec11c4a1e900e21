// Terrain profiles: heights sampled along the geodesic between two points.
#pragma once

#include <earth/Export.h>
#include <earth/GeoData.h>

#include <osg/Referenced>
#include <osg/observer_ptr>

#include <vector>

namespace earth {

class MapNode;

class EARTH_EXPORT TerrainProfile
{
public:
    void addElevation(double distance, double elevation) { _samples.emplace_back(distance, elevation); }
    unsigned getNumElevations() const { return static_cast<unsigned>(_samples.size()); }
    // Distance from the start in metres, and the ground height there.
    double getDistance(unsigned i) const { return _samples[i].first; }
    double getElevation(unsigned i) const { return _samples[i].second; }
    double getTotalDistance() const { return _samples.empty() ? 0.0 : _samples.back().first; }
    void clear() { _samples.clear(); }

private:
    std::vector<std::pair<double, double>> _samples;
};

namespace Util {

class EARTH_EXPORT TerrainProfileCalculator : public osg::Referenced
{
public:
    // Computes the profile at once; samples spaced by the finest elevation
    // data, between 2 and 1000 of them. Points without data count as 0.
    TerrainProfileCalculator(MapNode* mapNode, const GeoPoint& start, const GeoPoint& end, unsigned samples = 0);

    void setStartEnd(const GeoPoint& start, const GeoPoint& end);
    const GeoPoint& getStart() const { return _start; }
    const GeoPoint& getEnd() const { return _end; }
    const TerrainProfile& getProfile() const { return _profile; }
    void recompute();

private:
    osg::observer_ptr<MapNode> _mapNode;
    GeoPoint _start, _end;
    unsigned _samples;
    TerrainProfile _profile;
};

} // namespace Util
} // namespace earth
