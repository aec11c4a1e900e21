// Distances between points, polylines and polygons, and the image hash.
// Mode 0: planar x, y (projected units). Mode 1: x longitude, y latitude in
// degrees, great-circle metres on a sphere of radius 6378.137 km. z is
// ignored everywhere.
#pragma once

#include "patrolcore/PatrolExport.h"

#include <osg/Vec3d>

#include <cstdint>
#include <vector>

namespace cv {
class Mat;
}

PATROL_EXPORT double DegToRad(double degrees);
// False when a latitude exceeds 90 or a longitude 180 in magnitude.
PATROL_EXPORT bool GreatCircleDistance(double lat1, double lon1, double lat2, double lon2, double& metres);
// Mode 0: -1 for fewer than two points; mode 1: 99999999 when no segment
// qualifies; other modes 0.
PATROL_EXPORT double PointToPolylineDistance(const std::vector<osg::Vec3d>& polyline, double x, double y, int mode);
// A polyline prepared for many mode-1 distances (PointToPolylineDistance
// with mode 1, the same results): the segment lengths and the vertices'
// cosines are computed once, and each vertex's distance to the point serves
// both of its segments.
class PATROL_EXPORT GeoPolyline
{
public:
    explicit GeoPolyline(std::vector<osg::Vec3d> line);
    // Metres; 99999999 when no segment qualifies.
    double DistanceTo(double x, double y) const;
    const std::vector<osg::Vec3d>& points() const { return m_line; }

private:
    std::vector<osg::Vec3d> m_line;
    std::vector<double> m_segment;  // segment lengths, -1 when not measurable
    std::vector<double> m_cosLat;
};
// -1 when either is empty, 0 when they intersect, else the least distance
// of an outline point to the polyline.
PATROL_EXPORT double OutlineToPolylineDistance(std::vector<osg::Vec3d> polyline, std::vector<osg::Vec3d> outline,
                                               int mode);
// -1 for an empty polygon, 0 inside, else the distance to the nearest vertex.
PATROL_EXPORT double PointToPolygonDistance(osg::Vec3d point, std::vector<osg::Vec3d> polygon, int mode);
// Whether the line string meets the polygon (an edge crossing, or a point of
// the line inside the polygon).
PATROL_EXPORT bool PolygonIntersectsLine(const std::vector<osg::Vec3d>& polyline,
                                         const std::vector<osg::Vec3d>& outline);
// Non-zero winding rule (QPolygonF::containsPoint with Qt::WindingFill).
PATROL_EXPORT bool PolygonContainsPoint(const osg::Vec3d& point, const std::vector<osg::Vec3d>& polygon);

// Average hash: 8 x 8 bilinear, grey, one bit per pixel column by column
// (1 = not brighter than the mean); the top-left pixel is the highest bit.
PATROL_EXPORT uint64_t ImageAverageHash(const cv::Mat& image);
// (64 - differing bits) / 64.
PATROL_EXPORT float HashSimilarity(uint64_t h1, uint64_t h2);

// The names the data core's other callers use for the same functions.
inline bool comput_GeoDis(double lat1, double lon1, double lat2, double lon2, double& metres)
{
    return GreatCircleDistance(lat1, lon1, lat2, lon2, metres);
}
inline double comput_PointLineDis(std::vector<osg::Vec3d> line, double x, double y, int mode)
{
    return PointToPolylineDistance(std::move(line), x, y, mode);
}
inline double comput_LinePolygonDis(std::vector<osg::Vec3d> line, std::vector<osg::Vec3d> polygon, int mode)
{
    return OutlineToPolylineDistance(std::move(line), std::move(polygon), mode);
}
inline double comput_PointPolygonDis(osg::Vec3d point, std::vector<osg::Vec3d> polygon, int mode)
{
    return PointToPolygonDistance(point, std::move(polygon), mode);
}
inline bool LineCrossPolygon(const std::vector<osg::Vec3d>& line, const std::vector<osg::Vec3d>& polygon)
{
    return PolygonIntersectsLine(line, polygon);
}
inline bool PointInPolygon(const osg::Vec3d& point, const std::vector<osg::Vec3d>& polygon)
{
    return PolygonContainsPoint(point, polygon);
}
inline uint64_t comput_ImageHash(const cv::Mat& image) { return ImageAverageHash(image); }
inline float comput_HashSimilarity(uint64_t a, uint64_t b) { return HashSimilarity(a, b); }
