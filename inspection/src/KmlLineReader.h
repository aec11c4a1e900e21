// The one place where pipeline lines are read from KML and KMZ files: through
// KML::load and the earth layer's KML reader.
#pragma once

#include <osg/Vec3d>

#include <string>
#include <vector>

// Appends the points (longitude, latitude, height) of every line in the
// file to `points`, in file order, the last point included. The extension
// is matched without regard to case; the path is used as given. Lines are
// read over an empty map (heights as the file gives them, 0 when clamped).
// False with a reason when the file cannot be read or holds no line; then
// nothing is appended.
bool readKmlLineCoordinates(const std::string& path, std::vector<osg::Vec3d>* points, std::string* why);
