// The description of an octree point cloud ("cloud.js").
#pragma once

#include "PointAttributes.h"
#include "OctreeUtilities.h"

#include <cstdint>
#include <string>

namespace Potree {

struct CloudDescription
{
    std::string version;
    std::string octreeDir = "data";
    BoundingBox boundingBox = emptyBox();
    BoundingBox tightBoundingBox = emptyBox();
    int outputFormat = 0;               // 0 node files ".bin", 1 "LAS", 2 "LAZ"
    PointAttributeList pointAttributes;
    double spacing = 0;
    double scale = 0;
    int32_t hierarchyStepSize = -1;
    int64_t points = 0;
    std::string projection;
    float intensityMin = 0, intensityMax = 65536;

    // Parses a "cloud.js" text; false with a message when it is not JSON,
    // lacks a member the store needs, or names an unknown attribute.
    bool parse(const std::string& text, std::string& error);
};

} // namespace Potree
