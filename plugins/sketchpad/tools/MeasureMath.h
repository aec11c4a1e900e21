// What the measuring tools compute and show: the rhumb-line length of a
// path, the height difference of two points, the spatial angle at a
// vertex and the label texts (UTF-8).
#pragma once

#include <osg/Vec3d>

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

// "964.055 米", "2.077 千米" (above 1000), "高差:-1500.000 米", "89.997度".
std::string distanceLabel(float metres);
std::string heightLabel(float metres);
std::string angleLabel(float degrees);

} // namespace sketchpad
