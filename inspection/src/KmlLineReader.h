// The one place where pipeline lines are read from KML and KMZ files.
// For now it reads with GDAL/OGR's KML driver (a KMZ through /vsizip/);
// it is meant to move onto the earth layer's own KML reader.
#pragma once

#include <osg/Vec3d>

#include <string>
#include <vector>

// Appends the points (longitude, latitude, height) of every line in the
// file to `points`, in file order, the last point included. The extension
// is matched without regard to case; the path is used as given. False with
// a reason when the file cannot be read or holds no line.
bool readKmlLineCoordinates(const std::string& path, std::vector<osg::Vec3d>* points, std::string* why);
