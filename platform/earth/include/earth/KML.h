// The KML/KMZ reader, registered with osgDB for the extensions "kml" and
// "kmz" ("kmz" is also an archive extension: "a.kmz/doc.kml" reads the
// document inside). Reading a file gives a group with one node per
// placemark (lines, rings, polygon outlines and points placed on the
// globe), and takes these plug-in data of the read options:
//   "osgEarth::MapNode"        the MapNode* the lines are placed on (required)
//   "osgEarth::KMLOptions_NEW" a KMLOptions_NEW* (optional)
//   "pipeLineCoors"            a std::vector<osg::Vec3d>* that receives the
//                              coordinates (longitude, latitude, height) of
//                              every LineString of the file, in file order
// A file that is not KML, a KMZ without a KML document, or coordinates
// that are not numbers fail the read with the reason, and nothing is
// appended.
#pragma once

#include <earth/Export.h>
#include <earth/Optional.h>

#include <osg/Group>
#include <osg/Image>
#include <osg/Quat>
#include <osg/ref_ptr>

namespace earth {
namespace Drivers {

// Options of a KML read, in the layout the suite's loaders build.
class EARTH_EXPORT KMLOptions_NEW
{
public:
    KMLOptions_NEW() = default;
    virtual ~KMLOptions_NEW() = default;

    // Group that receives icons and labels (none: under the returned node).
    osg::ref_ptr<osg::Group>& iconAndLabelGroup() { return _iconAndLabelGroup; }
    osg::ref_ptr<osg::Image>& defaultIconImage() { return _defaultIconImage; }
    optional<bool>& declutter() { return _declutter; }
    optional<float>& iconBaseScale() { return _iconBaseScale; }
    optional<unsigned>& iconMaxSize() { return _iconMaxSize; }
    optional<float>& modelScale() { return _modelScale; }
    optional<osg::Quat>& modelRotation() { return _modelRotation; }
    osg::ref_ptr<osg::Referenced>& extra() { return _extra; }

private:
    osg::ref_ptr<osg::Group> _iconAndLabelGroup;
    osg::ref_ptr<osg::Image> _defaultIconImage;
    optional<bool> _declutter{true};
    optional<float> _iconBaseScale{1.0f};
    optional<unsigned> _iconMaxSize{32u};
    optional<float> _modelScale{1.0f};
    optional<osg::Quat> _modelRotation{osg::Quat()};
    osg::ref_ptr<osg::Referenced> _extra;
};

} // namespace Drivers
} // namespace earth
