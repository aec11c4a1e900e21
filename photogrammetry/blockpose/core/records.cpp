/*
 * Builds a Motion from an image observation, and picks the names of the points lying outermost
 * along the coordinate axes.
 */
#include "blockpose/Records.h"

#include "blockpose/PointRuns.h"

#include <algorithm>

Motion MotionFromObservation(const PointQFJH& o)
{
    Motion m;
    m.values[0] = o.focalLength / o.pixelSize;
    // The offset is turned into pixels, moved to the image corner and doubled: x0 = 0 with a width
    // of 4000 stores 4000.
    m.values[1] = 2.0 * (o.x0 / o.pixelSize + 0.5 * o.imageWidth);
    m.values[2] = 2.0 * (o.y0 / o.pixelSize + 0.5 * o.imageHeight);
    m.values[3] = 1.0;
    m.values[10] = o.qw;
    m.values[11] = o.qx;
    m.values[12] = o.qy;
    m.values[13] = o.qz;
    m.values[14] = o.Xs;
    m.values[15] = o.Ys;
    m.values[16] = o.Zs;
    m.stripId = o.stripId;
    m.imageName = o.imageName;
    return m;
}

namespace blockpose {

std::vector<CString> ExtremeNames(std::vector<Struction> points, size_t k, bool takeOut)
{
    std::vector<CString> names;
    for (double Struction::*axis : {&Struction::X, &Struction::Y, &Struction::Z}) {
        std::stable_sort(points.begin(), points.end(),
                         [axis](const Struction& a, const Struction& b) { return a.*axis < b.*axis; });
        // Halving the limit keeps the two ends apart when they are erased: 5 points with k = 3
        // give 2 from each end and leave 1. Without takeOut a point can be named more than once,
        // and the repeats stay in the result.
        const size_t take = std::min(k, takeOut ? points.size() / 2 : points.size());
        for (size_t i = 0; i < take; ++i) {
            names.push_back(points[i].name);
            names.push_back(points[points.size() - 1 - i].name);
        }
        if (takeOut) {
            points.erase(points.end() - long(take), points.end());
            points.erase(points.begin(), points.begin() + long(take));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace blockpose
