// The earth-file subset: a map element with options, image and elevation
// layers. Relative urls are taken from the earth file's folder.
//
//   <map name="demo" type="geocentric">
//     <options><profile>global-geodetic</profile></options>
//     <image name="base" driver="mbtiles"><url>data/image.db</url></image>
//     <elevation name="dem" driver="gdal" url="data/dem.tif"/>
//   </map>
//
// An element of another name is a layer of the type registered under that
// name (LayerPlugin.h), given the element as its configuration; when no type
// of that name is registered it is logged and left out.
// Layer elements take "name", "driver", "url", "enabled", "visible",
// "opacity" (images), "cache_policy" and "profile" as attributes or children.
// The map's own profile must be global-geodetic, the one the terrain draws;
// another is logged and replaced by it.
#pragma once

#include <earth/Config.h>
#include <earth/Export.h>

#include <string>

namespace earth {

class Map;

class EARTH_EXPORT EarthFile
{
public:
    // Null (with a log line) when the file is missing, is not XML or has no
    // map element.
    static Map* readMap(const std::string& path);
    // From a parsed "map" element; referrer resolves relative urls.
    static Map* createMap(const Config& mapConf, const std::string& referrer);
};

} // namespace earth
