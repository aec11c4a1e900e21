// The scene pieces the tools draw with: feature nodes in a tool's group
// (map SRS, the feature's own style), rewriting their vertices, the red
// measure labels and the styles of the tools.
#pragma once

#include "PlotMath.h"

#include <earth/FeatureNode.h>
#include <earth/PlaceNode.h>
#include <earth/Style.h>

#include <osg/Group>

#include <string>

namespace sketchpad {

// A node on a new feature with `geometry` (map SRS, `style`, id 0),
// given the map node and added to `group`. Null without a map.
osg::ref_ptr<earth::Annotation::FeatureNode> addFeatureNode(earth::Symbology::Geometry* geometry,
                                                           const earth::Symbology::Style& style, osg::Group* group);

// Replace the node's vertices and rebuild it.
void writeOutline(earth::Annotation::FeatureNode* node, const Points2& points);
void writePoints(earth::Annotation::FeatureNode* node, const std::vector<osg::Vec3d>& points);
void writeLines(earth::Annotation::FeatureNode* node, const Lines2& lines);
// Clear the vertices without rebuilding.
void clearPoints(earth::Annotation::FeatureNode* node);

// A dynamic red label (size 15, "simhei.ttf") at a map point, in `group`.
osg::ref_ptr<earth::Annotation::PlaceNode> addLabel(osg::Group* group, const osg::Vec3d& at, const std::string& text);

// Filled area, white outline, draped on the terrain 0.1 m up.
earth::Symbology::Style areaStyle(float fillAlpha, float strokePixels);
// A line of that colour and width; draped, clamped when asked.
earth::Symbology::Style lineStyle(const earth::Symbology::Color& colour, float width, bool clamp, unsigned tessellation = 0);

} // namespace sketchpad
