// KML text to features, without side effects (inside the library only).
// Reads Placemarks anywhere below the kml element (Document, Folder),
// with Point, LineString, LinearRing, Polygon and MultiGeometry, their
// altitudeMode and tessellate flags, and line and polygon colours from
// inline styles or shared ones (styleUrl "#id", StyleMap's "normal" pair).
// Refuses text that is not well-formed XML, a root that is not kml, and
// coordinates that are not "lon,lat[,alt]" numbers or lie beyond the poles.
#pragma once

#include <earth/Feature.h>

#include <string>
#include <vector>

namespace earth {
namespace kml {

struct Document
{
    std::string name;
    // WGS84 degrees; attribute "name" holds the placemark's name; the style
    // holds the line, polygon and altitude symbols the file gives.
    Features::FeatureList placemarks;
    // Every LineString's coordinates, in file order.
    std::vector<osg::Vec3d> lineCoordinates;
};

// False, with the reason in why, when the text is refused.
bool parse(const std::string& text, Document& out, std::string& why);

// "lon,lat[,alt]" tuples separated by white space (blanks after commas
// are tolerated); false on anything else.
bool parseCoordinates(const std::string& text, std::vector<osg::Vec3d>& out);

} // namespace kml
} // namespace earth
