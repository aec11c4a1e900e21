// A viewpoint: where the camera looks (a focal point on the map), from which
// heading and pitch (degrees; heading clockwise from north, negative pitch
// looks down) and from how far (metres).
#pragma once

#include <earth/Export.h>
#include <earth/GeoData.h>
#include <earth/Units.h>

#include <string>

namespace earth {

class EARTH_EXPORT Viewpoint
{
public:
    Viewpoint() = default;
    // Focal point in WGS84 longitude, latitude and altitude.
    Viewpoint(const char* name, double lon, double lat, double alt, double heading, double pitch, double range);
    Viewpoint(const char* name, const GeoPoint& focalPoint, double heading, double pitch, double range);

    bool isValid() const { return _valid; }
    const std::string& name() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    const GeoPoint& focalPoint() const { return _focal; }
    void setFocalPoint(const GeoPoint& p);
    Angle heading() const { return Angle(_heading, Units::DEGREES); }
    Angle pitch() const { return Angle(_pitch, Units::DEGREES); }
    Distance range() const { return Distance(_range, Units::METERS); }
    double getHeading() const { return _heading; }
    double getPitch() const { return _pitch; }
    double getRange() const { return _range; }
    void setHeading(double degrees) { _heading = degrees; }
    void setPitch(double degrees) { _pitch = degrees; }
    void setRange(double metres) { _range = metres; }

private:
    std::string _name;
    GeoPoint _focal;
    double _heading = 0.0, _pitch = -90.0, _range = 1.0;
    bool _valid = false;
};

} // namespace earth
