// The earth layer's KML text reader (placemarks, geometries, styles,
// coordinates): kml::parse() on the input.
#include "KMLParse.h"

#include <osg/Notify>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    osg::setNotifyLevel(osg::FATAL);
    const std::string text(reinterpret_cast<const char*>(data), size);
    earth::kml::Document doc;
    std::string why;
    earth::kml::parse(text, doc, why);
    std::vector<osg::Vec3d> points;
    earth::kml::parseCoordinates(text, points);
    return 0;
}
