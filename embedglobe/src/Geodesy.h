// Plane measures of the embedded globe: UTM zones, areas of outlines,
// lengths of lines, frame corners and length labels.
#pragma once

#include <osg/Vec3d>

#include <string>
#include <vector>

namespace earth {
class SpatialReference;
}

namespace terrastage {

// The UTM zone of a longitude as the library counts it (-180..180).
int utmZone(double lon);
double centralMeridian(int zone);

// Projects (lon, lat) degrees to UTM easting and northing on WGS84 about a
// central meridian; a negative northing gets 10,000,000 added (southern
// false northing), reported through `south`. False when PROJ fails.
bool toUtm(double lon, double lat, double meridian, double& e, double& n, bool* south = nullptr);
bool fromUtm(double e, double n, double meridian, bool south, double& lon, double& lat);

// Area in square metres of an outline of (lon, lat) corners, projected in
// the UTM zone of the first corner, by the shoelace formula on the closed
// ring; 0 for fewer than three corners.
double outlineArea(const std::vector<osg::Vec3d>& corners);

// Sum of straight-line distances between the geocentric positions of
// consecutive points (heights included).
double chordLength(const std::vector<osg::Vec3d>& points, const earth::SpatialReference* srs);

// Sum of planar distances of consecutive vertices, each segment in the UTM
// zone of its first vertex (heights ignored).
double utmPathLength(const std::vector<osg::Vec3d>& points, const earth::SpatialReference* srs);

// "12.500 米" below 1,000 m, "1.200 千米" from 1,000 m on (UTF-8).
std::string lengthLabel(double metres);

// The four corners (lon, lat, 0) of an image frame of width x height pixels
// of `scale` metres, centred at (lon, lat) and turned clockwise by angleDeg.
// False (nothing written) for a centre outside the globe's range or when
// PROJ fails.
bool frameCorners(double lon, double lat, double angleDeg, double width, double height, double scale,
                  std::vector<osg::Vec3d>& corners);

} // namespace terrastage
