/*
 * Samples the terrain between two points into parallel distance and elevation lists, and derives a
 * chart's axis limits from the elevations. The lists are cleared before the map is checked, so a
 * call without a map leaves no old profile behind.
 */
#include "ProfileSampler.h"

#include <earth/MapNode.h>
#include <earth/TerrainProfile.h>

#include <algorithm>

namespace sightline {

void computeProfile(earth::MapNode* mapNode, double lon0, double lat0, double lon1, double lat1,
                    QVector<double>& distances, QVector<double>& elevations)
{
    distances.clear();
    elevations.clear();
    if (!mapNode || !mapNode->getMap())
        return;
    const earth::SpatialReference* srs = mapNode->getMapSRS();
    osg::ref_ptr<earth::Util::TerrainProfileCalculator> calculator = new earth::Util::TerrainProfileCalculator(
        mapNode, earth::GeoPoint(srs, lon0, lat0), earth::GeoPoint(srs, lon1, lat1));
    const earth::TerrainProfile& profile = calculator->getProfile();
    for (unsigned i = 0; i < profile.getNumElevations(); ++i) {
        distances.push_back(profile.getDistance(i));
        elevations.push_back(profile.getElevation(i));
    }
}

void profileRange(const QVector<double>& elevations, double& lower, double& upper)
{
    double lowest = 999999999.0, highest = -999999999.0;
    for (double e : elevations) {
        lowest = std::min(lowest, e);
        highest = std::max(highest, e);
    }
    // Elevations from 100 to 300 give an axis from 50 to 600, and -40 to -10 give -80 to -5.
    lower = lowest < 0 ? lowest * 2 : lowest / 2;
    upper = highest < 0 ? highest / 2 : highest * 2;
    // A profile lying flat at 0 yields 0 for both limits, so the axis is widened to -1 and 1.
    if (lower == upper) {
        lower -= 1;
        upper += 1;
    }
}

} // namespace sightline
