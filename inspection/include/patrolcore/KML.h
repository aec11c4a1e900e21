// Loading a pipeline line from a KML or KMZ file for the globe: the options
// handed to the reader and KML::load. The points of the file's line are
// appended to the caller's vector under the plug-in data key "pipeLineCoors".
#pragma once

#include "patrolcore/PatrolExport.h"

#include <osg/Group>
#include <osg/Image>
#include <osg/Quat>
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

template <typename T>
struct KmlOptional
{
    explicit KmlOptional(T v) : value(v), defaultValue(v) {}
    bool set = false;
    T value;
    T defaultValue;
};

class PATROL_EXPORT KMLOptions_NEW
{
public:
    virtual ~KMLOptions_NEW() = default;
    osg::ref_ptr<osg::Group> iconAndLabelGroup;
    osg::ref_ptr<osg::Image> defaultIconImage;
    KmlOptional<bool> declutter{true};
    KmlOptional<float> iconBaseScale{1.0f};
    KmlOptional<unsigned> iconMaxSize{32u};
    KmlOptional<float> modelScale{1.0f};
    KmlOptional<osg::Quat> modelRotation{osg::Quat()};
    osg::ref_ptr<osg::Referenced> further;
};

} // namespace Drivers
} // namespace osgEarth

namespace KML {

// Reads the line of a KML or KMZ file (extension in any case). Needs the
// globe's map node: without one it warns "[osgEarth]* [KML] MapNode
// instance required" and returns null. The points go to the vector under
// "pipeLineCoors" in `options` (when given); the result is a group holding
// the line in the map's world coordinates, or null when nothing was read.
PATROL_EXPORT osg::ref_ptr<osg::Node> load(const std::string& uri, earth::MapNode* mapNode,
                                           const osgDB::Options* options,
                                           osgEarth::Drivers::KMLOptions_NEW& kmlOptions);

} // namespace KML
