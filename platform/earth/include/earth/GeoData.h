// Georeferenced values: a point with its spatial reference and altitude
// mode, and a rectangular extent in a spatial reference.
#pragma once

#include <earth/Export.h>
#include <earth/SpatialReference.h>

#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <string>

namespace osg {
class Matrixd;
}

namespace earth {

enum AltitudeMode
{
    ALTMODE_ABSOLUTE = 0, // height above the ellipsoid
    ALTMODE_RELATIVE = 1  // height above the terrain
};

class EARTH_EXPORT GeoPoint
{
public:
    GeoPoint();
    GeoPoint(const SpatialReference* srs, double x, double y, double z, const AltitudeMode& mode);
    // A point on the terrain (height 0, relative).
    GeoPoint(const SpatialReference* srs, double x, double y);
    GeoPoint(const SpatialReference* srs, const osg::Vec3d& xyz, const AltitudeMode& mode);
    // Relative altitude, like the two-coordinate form.
    GeoPoint(const SpatialReference* srs, const osg::Vec3d& xyz);

    static const GeoPoint INVALID;

    void set(const SpatialReference* srs, double x, double y, double z, const AltitudeMode& mode);
    void set(const SpatialReference* srs, const osg::Vec3d& xyz, const AltitudeMode& mode);

    double x() const { return _p.x(); }
    double y() const { return _p.y(); }
    double z() const { return _p.z(); }
    double& x() { return _p.x(); }
    double& y() { return _p.y(); }
    double& z() { return _p.z(); }
    const osg::Vec3d& vec3d() const { return _p; }
    const SpatialReference* getSRS() const { return _srs.get(); }
    const AltitudeMode& altitudeMode() const { return _mode; }
    AltitudeMode& altitudeMode() { return _mode; }
    bool isAbsolute() const { return _mode == ALTMODE_ABSOLUTE; }
    bool isRelative() const { return _mode == ALTMODE_RELATIVE; }
    bool isValid() const { return _srs.valid(); }

    // The point in another system; invalid on failure.
    GeoPoint transform(const SpatialReference* outSRS) const;
    bool transform(const SpatialReference* outSRS, GeoPoint& output) const;
    bool transformInPlace(const SpatialReference* outSRS);

    // Sets this point from world coordinates (absolute altitude).
    bool fromWorld(const SpatialReference* srs, const osg::Vec3d& world);
    // World coordinates of an absolute point (a relative one is taken as absolute).
    bool toWorld(osg::Vec3d& out_world) const;

    bool createLocalToWorld(osg::Matrixd& out) const;
    bool createWorldToLocal(osg::Matrixd& out) const;

    // Straight-line distance between world positions, in metres.
    double distanceTo(const GeoPoint& rhs) const;

    bool operator==(const GeoPoint& rhs) const;
    bool operator!=(const GeoPoint& rhs) const { return !(*this == rhs); }
    std::string toString() const;

private:
    osg::ref_ptr<const SpatialReference> _srs;
    osg::Vec3d _p;
    AltitudeMode _mode = ALTMODE_ABSOLUTE;
};

class EARTH_EXPORT GeoExtent
{
public:
    GeoExtent();
    explicit GeoExtent(const SpatialReference* srs);
    GeoExtent(const SpatialReference* srs, double west, double south, double east, double north);

    static const GeoExtent INVALID;

    bool isValid() const;
    const SpatialReference* getSRS() const { return _srs.get(); }

    double west() const { return _west; }
    double south() const { return _south; }
    double east() const { return _east; }
    double north() const { return _north; }
    double xMin() const { return _west; }
    double yMin() const { return _south; }
    double xMax() const { return _east; }
    double yMax() const { return _north; }
    double width() const { return _east - _west; }
    double height() const { return _north - _south; }
    bool getCentroid(double& x, double& y) const;
    GeoPoint getCentroid() const;

    // Inclusive of the edges.
    bool contains(double x, double y, const SpatialReference* srs = nullptr) const;
    bool contains(const GeoPoint& p) const { return contains(p.x(), p.y(), p.getSRS()); }
    bool contains(const GeoExtent& rhs) const;
    bool intersects(const GeoExtent& rhs) const;

    GeoExtent intersectionSameSRS(const GeoExtent& rhs) const;
    void expandToInclude(double x, double y);
    void expandToInclude(const GeoExtent& rhs);
    void expand(double dx, double dy);

    // The extent's bounding rectangle in another system.
    GeoExtent transform(const SpatialReference* to) const;

    bool operator==(const GeoExtent& rhs) const;
    bool operator!=(const GeoExtent& rhs) const { return !(*this == rhs); }
    std::string toString() const;

private:
    osg::ref_ptr<const SpatialReference> _srs;
    double _west = 0.0, _south = 0.0, _east = 0.0, _north = 0.0;
    bool _empty = true;
};

} // namespace earth
