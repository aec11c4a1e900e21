// The over-limit points of an analysis's point file inside a drawn outline
// (cloud-local coordinates): the hand-drawn obstacle's heights and its
// clearance position. The file's first line is its header and is skipped;
// lines of fewer than seven fields are skipped.
#pragma once

#include "PotreeTypes.h"

#include <osg/Vec3f>

#include <string>
#include <vector>

namespace gizmo {

struct OverLimitHits
{
    bool opened = false;
    std::vector<float> z;       // heights of the points strictly inside
    std::string position;       // position name of the last point kept
};

// Fields are separated by two blanks: number, x, y, z, surface height,
// class, position name. A point counts when it lies in the outline's
// bounding box and strictly inside the outline (closed here).
OverLimitHits scanOverLimitFile(const std::string& path, const std::vector<osg::Vec3f>& outline);

} // namespace gizmo

namespace gizmo {

// Writes the point file (truncated first): the header, then one line per
// point the clustering's thinning kept (number from 0, x, y, z, surface
// height, class, position name; a missing height or name reads 0 or ""),
// fields separated by two blanks, lines ended by "\r\n", numbers with 6
// significant digits. False when the file cannot be written.
bool writeOverLimitFile(const std::string& path, const std::vector<Potree::Point>& points,
                        const std::vector<double>& surfaceHeights, const std::vector<std::string>& surfaceNames);
} // namespace gizmo
