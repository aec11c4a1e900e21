// A geographic point (longitude, latitude in degrees, height in metres) in
// the projected system of a runway's projection file.
#pragma once

#include <QString>

#include <osg/Vec3d>

namespace runwaydesk {

// Easting and northing in metres of `wkt` (a projected definition) on its
// own datum; the height is kept. False, `out` untouched, when the text is
// no projected system or the point cannot be transformed.
bool toProjected(const QString& wkt, const osg::Vec3d& lonLatHeight, osg::Vec3d* out);

} // namespace runwaydesk
