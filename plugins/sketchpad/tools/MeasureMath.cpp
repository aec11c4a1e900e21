/*
 * Computes lengths, angles and areas from map points and formats them as label texts. Planar
 * results go through a UTM zone chosen from a point's longitude and latitude, spatial ones through
 * world coordinates. Sums skip segments that fail to transform, so a result may cover only part of
 * a path.
 */
#include "MeasureMath.h"

#include <earth/GeoMath.h>
#include <earth/SpatialReference.h>

#include <QString>

#include <algorithm>
#include <cmath>

namespace sketchpad {

double groundPathLength(const std::vector<osg::Vec3d>& mapPoints)
{
    return earth::GeoMath::rhumbDistance(mapPoints, 6378137.0);
}

float heightDifference(const std::vector<osg::Vec3d>& mapPoints)
{
    // With two points the first adds 0, leaving second minus first: heights 1600 and 100 give
    // -1500.
    float sum = 0;
    for (const osg::Vec3d& p : mapPoints)
        sum += static_cast<float>(p.z() - mapPoints.front().z());
    return sum;
}

double spatialAngle(const osg::Vec3d& a, const osg::Vec3d& vertex, const osg::Vec3d& b)
{
    const osg::Vec3d u = a - vertex, v = b - vertex;
    const double lengths = u.length() * v.length();
    if (lengths == 0)
        return 0;
    // Rounding can push the quotient just past 1 or -1, where acos() returns NaN.
    const double cosine = std::max(-1.0, std::min(1.0, (u * v) / lengths));
    return std::acos(cosine) * 180 / 3.141592653589793;
}

double straightLength(const earth::SpatialReference* mapSrs, const std::vector<osg::Vec3d>& mapPoints)
{
    double sum = 0;
    for (size_t i = 0; mapSrs && i + 1 < mapPoints.size(); ++i) {
        // Both ends go into the zone of the first, since coordinates from two zones cannot be
        // subtracted.
        const earth::SpatialReference* utm = mapSrs->createUTMFromLonLat(mapPoints[i].x(), mapPoints[i].y());
        osg::Vec3d a, b;
        if (!utm || !mapSrs->transform(mapPoints[i], utm, a) || !mapSrs->transform(mapPoints[i + 1], utm, b))
            continue;
        sum += std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    return sum;
}

double spaceLength(const earth::SpatialReference* mapSrs, const std::vector<osg::Vec3d>& mapPoints)
{
    double sum = 0;
    for (size_t i = 0; mapSrs && i + 1 < mapPoints.size(); ++i) {
        osg::Vec3d a, b;
        if (mapSrs->transformToWorld(mapPoints[i], a) && mapSrs->transformToWorld(mapPoints[i + 1], b))
            sum += (b - a).length();
    }
    return sum;
}

double polygonArea2D(const std::vector<osg::Vec3d>& points)
{
    const size_t n = points.size();
    if (n < 2)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the ring. The square (0,0), (2,0), (2,2), (0,2) sums to 8 and gives 4;
        // two points cancel to 0.
        const osg::Vec3d &p = points[i], &q = points[(i + 1) % n];
        sum += p.x() * q.y() - p.y() * q.x();
    }
    return 0.5 * std::fabs(sum);
}

double projectedArea(const earth::SpatialReference* mapSrs, std::vector<osg::Vec3d> mapPoints)
{
    if (!mapSrs || mapPoints.empty())
        return 0;
    const earth::SpatialReference* utm = mapSrs->createUTMFromLonLat(mapPoints[0].x(), mapPoints[0].y());
    // Transforms the by-value copy in place; the caller's points stay in degrees.
    if (!utm || !mapSrs->transform(mapPoints, utm))
        return 0;
    return polygonArea2D(mapPoints);
}

namespace {
std::string fixed3(double v)
{
    return QString::number(v, 'f', 3).toStdString();
}
std::string withUnit(double v)
{
    // Exactly 1000 stays in metres, and so does a negative height difference, however large: -1500
    // is not above 1000.
    return v > 1000 ? fixed3(v / 1000) + " 千米" : fixed3(v) + " 米";
}
} // namespace

std::string distanceLabel(float metres)
{
    return withUnit(metres);
}

std::string heightLabel(float metres)
{
    return "高差:" + withUnit(metres);
}

std::string angleLabel(float degrees)
{
    return fixed3(degrees) + "度";
}

std::string areaLabel(double squareMetres)
{
    return squareMetres > 10000 ? "面积:" + fixed3(squareMetres / 1000000) + " 平方千米"
                                : "面积:" + fixed3(squareMetres) + " 平方米";
}

} // namespace sketchpad
