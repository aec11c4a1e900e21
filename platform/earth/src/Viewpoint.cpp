/*
 * Describes a camera view by a focal point, heading, pitch and range, and is valid exactly when
 * its focal point is.
 */
#include <earth/Viewpoint.h>

namespace earth {

Viewpoint::Viewpoint(const char* name, double lon, double lat, double alt, double heading, double pitch, double range)
    : Viewpoint(name, GeoPoint(SpatialReference::get("wgs84"), lon, lat, alt, ALTMODE_ABSOLUTE), heading, pitch, range)
{
}

// A null name becomes an empty string, since std::string must not be built from a null pointer.
Viewpoint::Viewpoint(const char* name, const GeoPoint& focalPoint, double heading, double pitch, double range)
    : _name(name ? name : ""), _focal(focalPoint), _heading(heading), _pitch(pitch), _range(range),
      _valid(focalPoint.isValid())
{
}

void Viewpoint::setFocalPoint(const GeoPoint& p)
{
    _focal = p;
    _valid = p.isValid();
}

} // namespace earth
