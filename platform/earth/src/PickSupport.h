// The intersector pass the pickers and draggers share.
#pragma once

#include <earth/Picker.h>

#include <vector>

namespace earth {

// How far behind the first thing a pick ray meets something still counts
// as met (metres), at that thing's distance from the eye: the depth offset
// draped features are drawn with.
double pickDepthTolerance(double range);

// Hits under a window point (event coordinates of the view) in the roots,
// nearest first: surfaces along the ray through the point, lines and
// points within buffer pixels of it. Node paths run from the scene root.
bool pickHits(osgViewer::View* view, const std::vector<osg::Node*>& roots, float x, float y, float buffer,
              unsigned mask, IntersectionPicker::Hits& out);

} // namespace earth
