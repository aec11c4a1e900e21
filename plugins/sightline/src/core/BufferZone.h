// The buffer zone of a drawn shape: the area within a distance of a point,
// a line or a polygon, computed in metres in the UTM zone of the shape's
// first vertex (GEOS through the earth layer, round caps and joins) and
// given back in the map's geographic system.
#pragma once

#include <earth/Geometry.h>

#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <vector>

namespace earth {
class SpatialReference;
}

namespace sightline {

enum class BufferKind
{
    Point = 1,
    Line = 2,
    Polygon = 3
};

struct BufferResult
{
    osg::ref_ptr<earth::Symbology::Geometry> utm;       // the zone, UTM metres
    osg::ref_ptr<earth::Symbology::Geometry> geographic; // the same, (lon, lat, alt) in the map system
};

// shape: (longitude, latitude, altitude) in mapSRS; a point buffers its
// first point alone. False when the shape has too few points, the
// distance is not positive, a transform fails or GEOS cannot buffer it.
bool bufferShape(BufferKind kind, const std::vector<osg::Vec3d>& shape, const earth::SpatialReference* mapSRS,
                 double distanceMetres, BufferResult& out);

// Plan area of a polygon or a collection of polygons (holes taken off).
double polygonArea(const earth::Symbology::Geometry* geometry);

} // namespace sightline
