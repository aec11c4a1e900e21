// Spatial reference systems on PROJ: geographic, projected and geocentric
// systems made from EPSG codes, PROJ strings, WKT or a few well-known names,
// with point transforms between them and to and from world coordinates
// (earth-centred, earth-fixed metres on the system's own ellipsoid).
#pragma once

#include <earth/Export.h>
#include <earth/Units.h>

#include <osg/Referenced>
#include <osg/ref_ptr>
#include <osg/Vec3d>

#include <memory>
#include <string>
#include <vector>

namespace osg {
class EllipsoidModel;
class Matrixd;
}

namespace earth {

class GeoExtent;

class EARTH_EXPORT SpatialReference : public osg::Referenced
{
public:
    // Makes a system from "wgs84", "cgcs2000", "spherical-mercator",
    // "global-geodetic", "EPSG:n", a PROJ string or WKT (ESRI flavour too).
    // The vertical part is kept as text only. Null when the text is not a
    // coordinate reference system.
    static SpatialReference* create(const std::string& horiz, const std::string& vert = "");
    // As create, but shares one instance per text (thread-safe cache).
    static SpatialReference* get(const std::string& horiz, const std::string& vert = "");

    // The UTM zone (WGS84 datum unless this system's datum differs) of a
    // longitude and latitude in degrees.
    const SpatialReference* createUTMFromLonLat(double lon, double lat) const;
    const SpatialReference* createUTMFromLonLat(const Angle& lon, const Angle& lat) const;

    // Geographic system (degrees, longitude first) on this system's datum.
    const SpatialReference* getGeographicSRS() const;
    const SpatialReference* getGeodeticSRS() const { return getGeographicSRS(); }
    // Geocentric system on this system's datum.
    const SpatialReference* getGeocentricSRS() const;
    const SpatialReference* getECEF() const { return getGeocentricSRS(); }

    bool isGeographic() const { return _kind == GEOGRAPHIC; }
    bool isGeodetic() const { return _kind == GEOGRAPHIC; }
    bool isProjected() const { return _kind == PROJECTED; }
    bool isGeocentric() const { return _kind == GEOCENTRIC; }
    bool isECEF() const { return _kind == GEOCENTRIC; }
    bool isMercator() const;
    bool isSphericalMercator() const;
    bool isUTM() const;

    bool isEquivalentTo(const SpatialReference* rhs) const;
    bool isHorizEquivalentTo(const SpatialReference* rhs) const { return isEquivalentTo(rhs); }

    const std::string& getName() const { return _name; }
    const std::string& getHorizInitString() const { return _horizInit; }
    const std::string& getVertInitString() const { return _vertInit; }
    const std::string& getWKT() const { return _wkt; }
    std::string getProj4() const;
    int getEPSG() const { return _epsg; }
    const Units& getUnits() const { return _units; }
    const osg::EllipsoidModel* getEllipsoid() const;

    // Point transforms. False (output untouched) on failure.
    bool transform(const osg::Vec3d& input, const SpatialReference* outputSRS, osg::Vec3d& output) const;
    bool transform(std::vector<osg::Vec3d>& points, const SpatialReference* outputSRS) const;
    bool transform2D(double x, double y, const SpatialReference* outputSRS, double& outX, double& outY) const;

    // To and from world coordinates (geocentric metres).
    bool transformToWorld(const osg::Vec3d& input, osg::Vec3d& output) const;
    bool transformFromWorld(const osg::Vec3d& world, osg::Vec3d& output, double* geodeticZ = nullptr) const;

    // Bounding rectangle of an extent after transforming it (edges sampled).
    bool transformExtentToMBR(const SpatialReference* toSRS, double& xmin, double& ymin,
                              double& xmax, double& ymax) const;

    // East-north-up frame of a point given in this system, in world coordinates.
    bool createLocalToWorld(const osg::Vec3d& point, osg::Matrixd& out) const;
    bool createWorldToLocal(const osg::Vec3d& point, osg::Matrixd& out) const;

    // Rough but stable key for caches: the normalised horizontal text.
    const std::string& getKey() const { return _key; }

protected:
    ~SpatialReference() override;

private:
    enum Kind { INVALID, GEOGRAPHIC, PROJECTED, GEOCENTRIC };
    struct Impl;

    SpatialReference();
    bool init(const std::string& horiz, const std::string& vert);
    bool transformDirect(std::vector<osg::Vec3d>& points, const SpatialReference* out) const;

    std::unique_ptr<Impl> _impl;
    Kind _kind = INVALID;
    std::string _name, _horizInit, _vertInit, _wkt, _key;
    int _epsg = 0;
    Units _units;
    mutable osg::ref_ptr<SpatialReference> _geographic, _geocentric;
};

} // namespace earth
