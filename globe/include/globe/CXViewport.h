// The viewpoint record and the optional-value template of the globe viewer.
#pragma once

#include <globe/GlobeExport.h>

#include <osg/Vec3d>

#include <string>

// Where the camera looks (focal point in world coordinates), from which
// heading and pitch (degrees; negative pitch looks down) and how far (range).
// Only the value constructor makes a valid record; setters keep validity.
class GLOBE_EXPORT CXViewport
{
public:
    CXViewport();
    CXViewport(const osg::Vec3d& focalPoint, double heading, double pitch, double range);
    CXViewport(const CXViewport& rhs);
    CXViewport& operator=(const CXViewport& rhs);
    virtual ~CXViewport();

    bool isValid() const { return m_valid; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const osg::Vec3d& getFocalPoint() const { return m_focalPoint; }
    void setFocalPoint(const osg::Vec3d& p) { m_focalPoint = p; }
    double x() const { return m_focalPoint.x(); }
    double y() const { return m_focalPoint.y(); }
    double z() const { return m_focalPoint.z(); }
    double& x() { return m_focalPoint.x(); }
    double& y() { return m_focalPoint.y(); }
    double& z() { return m_focalPoint.z(); }
    double getHeading() const { return m_heading; }
    void setHeading(double h) { m_heading = h; }
    double getPitch() const { return m_pitch; }
    void setPitch(double p) { m_pitch = p; }
    double getRange() const { return m_range; }
    void setRange(double r) { m_range = r; }

private:
    std::string m_name;
    osg::Vec3d m_focalPoint;
    double m_heading;
    double m_pitch;
    double m_range;
    bool m_valid;
};

// A value that may be unset: reading is allowed in both states (an unset
// optional reads as its default value).
template <typename T> class CXOptional
{
public:
    CXOptional() : m_set(false), m_value(), m_defaultValue() {}
    virtual ~CXOptional() {}

    const T& operator=(const T& value)
    {
        m_set = true;
        m_value = value;
        return m_value;
    }
    void unset()
    {
        m_set = false;
        m_value = m_defaultValue;
    }
    bool isSet() const { return m_set; }
    const T& get() const { return m_value; }
    const T& value() const { return m_value; }
    const T& defaultValue() const { return m_defaultValue; }
    const T* operator->() const { return &m_value; }
    const T& operator*() const { return m_value; }

private:
    bool m_set;
    T m_value;
    T m_defaultValue;
};
