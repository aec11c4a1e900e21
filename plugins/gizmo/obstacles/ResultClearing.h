// An analysis's results on the point-cloud side: the analysed cloud's layer
// shows its flagged points in red, and clearing gives it fresh points read
// from its file, in place of the flagged ones, and its colouring uniforms
// their cleared values.
#pragma once

#include <osg/Group>
#include <osg/ref_ptr>

#include <functional>
#include <string>

namespace e3d {
class PointCloudTables;
}

namespace gizmo {

// The first path of the layer table (in key order) whose file name up to
// its first "." is the analysis name; empty when none is.
std::string analysisCloudPath(const e3d::PointCloudTables& tables, const std::string& analysis);

using CloudReader = std::function<osg::ref_ptr<osg::Node>(const std::string& path)>;

// The first LiDAR layer named (up to its first ".") after the analysis is
// given the points `read` gives for the analysis's cloud path. The file is
// read before anything changes: with no path, no layer or nothing read, the
// layer keeps its points and false comes back with the reason.
bool resetAnalysisLayer(osg::Group* lidar, e3d::PointCloudTables& tables, const std::string& analysis,
                        const CloudReader& read, std::string* why);

// The first LiDAR layer named after the analysis draws the points whose
// flags equal `flag` in red (its "flag" and "flagColor"); false when there
// is no such layer.
bool colourAnalysisLayer(osg::Group* lidar, const std::string& analysis, int flag);

} // namespace gizmo
