#include "MeasureMath.h"

#include <earth/GeoMath.h>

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
    const double cosine = std::max(-1.0, std::min(1.0, (u * v) / lengths));
    return std::acos(cosine) * 180 / 3.141592653589793;
}

namespace {
std::string fixed3(double v)
{
    return QString::number(v, 'f', 3).toStdString();
}
std::string withUnit(double v)
{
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

} // namespace sketchpad
