// Loading a pipeline line from a KML or KMZ file for the globe: the options
// handed to the reader and KML::load. The points of the file's line are
// appended to the caller's vector under the plug-in data key "pipeLineCoors".
#pragma once

#include "patrolcore/PatrolExport.h"

#include <earth/KML.h>

#include <osg/Node>
#include <osg/ref_ptr>

#include <string>

namespace osgDB {
class Options;
}
namespace earth {
class MapNode;
}

namespace osgEarth {
namespace Drivers {
// The options the earth layer's KML reader takes; one class, so the reader
// sees the layout it expects.
using earth::Drivers::KMLOptions_NEW;
} // namespace Drivers
} // namespace osgEarth

namespace KML {

// Reads a KML or KMZ file (extension in any case) through the osgDB reader
// for "kml", handing it the map node and kmlOptions as plug-in data of a copy
// of `options` (which keeps the caller's "pipeLineCoors"). Without a map node
// it warns "[osgEarth]* [KML] MapNode instance required" and returns null.
// The result is the reader's node, or null (with the reader's reason in
// *why) when nothing was read.
PATROL_EXPORT osg::ref_ptr<osg::Node> load(const std::string& uri, earth::MapNode* mapNode,
                                           const osgDB::Options* options,
                                           osgEarth::Drivers::KMLOptions_NEW& kmlOptions,
                                           std::string* why = nullptr);

} // namespace KML
