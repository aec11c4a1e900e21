// Small arithmetic shared by the parts of CXEarthManipulator: easing of
// transitions, azimuths into (-pi, pi], and the axes of a matrix (rows as
// osgGA::CameraManipulator reads them: side, front, up).
#pragma once

#include <osg/Math>
#include <osg/Matrixd>
#include <osg/Vec3d>

#include <cmath>

namespace manipulatormath {

inline double smoothStep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

inline double powFast(double x, double y)
{
    return x / (x + y - y * x);
}

inline double accelerationInterp(double t, double a)
{
    return a == 0.0 ? t : a > 0.0 ? powFast(t, a) : 1.0 - powFast(1.0 - t, -a);
}

inline double normalizeAzimuth(double a)
{
    const double twoPi = 2.0 * osg::PI;
    if (std::fabs(a) > twoPi)
        a = std::fmod(a, twoPi);
    if (a < -osg::PI)
        a += twoPi;
    if (a > osg::PI)
        a -= twoPi;
    return a;
}

inline osg::Vec3d rowOf(const osg::Matrixd& m, int row)
{
    return osg::Vec3d(m(row, 0), m(row, 1), m(row, 2));
}

inline osg::Vec3d upOf(const osg::Matrixd& m)
{
    osg::Vec3d up = rowOf(m, 2);
    up.normalize();
    return up;
}

} // namespace manipulatormath
