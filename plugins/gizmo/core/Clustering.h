// Over-limit points grouped into obstacles: dense clumps thinned, clusters
// grown in the plane with a fixed radius, and per cluster its category,
// centre, top, over-limit height, surface and area.
#pragma once

#include "ClearanceSurfaces.h"
#include "PotreeTypes.h"

#include <atomic>
#include <string>
#include <vector>

namespace gizmo {

// Indices of the points kept by the thinning: a point with three or more
// points (itself included) within squared distance 0.8 keeps only the
// nearest of them; otherwise all of those found are kept.
std::vector<int> thinPoints(const std::vector<Potree::Point>& points);

// Clusters grown in the x-y plane: points closer than sqrt(radiusSquared)
// are neighbours. Empty when `cancel` is set during the growth.
std::vector<std::vector<int>> clusterInPlane(const std::vector<Potree::Point>& points, double radiusSquared,
                                             const std::atomic<bool>* cancel = nullptr);

// Convex hull in the plane, counter-clockwise, collinear points dropped.
std::vector<Vec3> convexHull(std::vector<Vec3> points);
// Area of a closed outline (not repeated), 0 for fewer than three points.
double polygonArea(const std::vector<Vec3>& outline);

struct Obstacle
{
    std::vector<int> members;   // indices into the retained points
    Vec3 centre;                // mean of the members, in the cloud's frame
    double top = 0;             // highest member z, in the cloud's frame
    double overLimit = 0;       // top minus the lowest surface under the members
    double area = 0;            // of the members' hull (0 below three)
    std::vector<Vec3> hull;
    int category = -1;          // classification chosen by share
    int colour = -1;            // palette entry, -1 for white
    std::string surfaceName;
};

struct ClusterResult
{
    std::vector<Potree::Point> retained;
    std::vector<double> surfaceHeights;
    std::vector<std::string> surfaceNames;
    std::vector<Obstacle> obstacles;
    bool cancelled = false;
};

ClusterResult clusterObstacles(const std::vector<Potree::Point>& points,
                               const std::vector<Potree::Point>& surfacePoints,
                               const std::vector<std::string>& surfaceNames, double radiusSquared = 9.0,
                               const std::atomic<bool>* cancel = nullptr);

} // namespace gizmo
