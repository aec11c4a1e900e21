// The terrain profile between two geographic points (the earth layer's
// profile calculator: samples spaced by the finest elevation data along the
// geodesic) and the elevation range a chart shows for it.
#pragma once

#include <QVector>

namespace earth {
class MapNode;
}

namespace sightline {

// Distances (metres from the start) and elevations of the samples between
// (lon0, lat0) and (lon1, lat1) in the map's system; empty without a map.
void computeProfile(earth::MapNode* mapNode, double lon0, double lat0, double lon1, double lat1,
                    QVector<double>& distances, QVector<double>& elevations);

// The chart's elevation axis: from half the lowest to twice the highest
// elevation, mirrored below 0 (twice the lowest, half the highest) so that
// the curve always lies inside.
void profileRange(const QVector<double>& elevations, double& lower, double& upper);

} // namespace sightline
