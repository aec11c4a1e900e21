// What the measuring tools compute and show: the rhumb-line length of a
// path, the height difference of two points, the spatial angle at a
// vertex and the label texts (UTF-8).
#pragma once

#include <osg/Vec3d>

namespace earth {
class SpatialReference;
}

#include <string>
#include <vector>

namespace sketchpad {

// Rhumb-line length in metres on a sphere of radius 6378137 of a path of
// (longitude, latitude) points in degrees; heights take no part.
double groundPathLength(const std::vector<osg::Vec3d>& mapPoints);
// Sum of each point's height minus the first point's, kept in single precision.
float heightDifference(const std::vector<osg::Vec3d>& mapPoints);
// Unsigned angle in degrees at `vertex` between the chords to a and b
// (world points); 0 when an arm has no length (no angle to show).
double spatialAngle(const osg::Vec3d& a, const osg::Vec3d& vertex, const osg::Vec3d& b);

// Horizontal length in metres of a path of map points: each segment in
// the UTM plane of its first point; heights take no part. A segment that
// cannot be projected counts nothing.
double straightLength(const earth::SpatialReference* mapSrs, const std::vector<osg::Vec3d>& mapPoints);
// Length in metres of the chords through space between consecutive map
// points (geocentric), heights counted in full.
double spaceLength(const earth::SpatialReference* mapSrs, const std::vector<osg::Vec3d>& mapPoints);
// Planar area of the closed polygon through the points (x, y), either orientation.
double polygonArea2D(const std::vector<osg::Vec3d>& points);
// Area in square metres of a polygon of map points in the UTM plane of its
// first vertex; 0 when it cannot be projected.
double projectedArea(const earth::SpatialReference* mapSrs, std::vector<osg::Vec3d> mapPoints);

// "964.055 米", "2.077 千米" (above 1000), "高差:-1500.000 米", "89.997度".
std::string distanceLabel(float metres);
std::string heightLabel(float metres);
std::string angleLabel(float degrees);
// "面积:10000.000 平方米", "面积:0.010 平方千米" (above 10000 m²).
std::string areaLabel(double squareMetres);

} // namespace sketchpad
