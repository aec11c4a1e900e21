// The constrained triangulation behind CPolygonTriangulator: points (x, y
// pairs) and boundary segments in, the triangles inside the segments (even-
// odd rule) out. Output vertices are the input points in order, then the
// points added where segments cross.
#pragma once

#include "TerrainVolumes.h"

#include <string>
#include <vector>

namespace sightline {

struct TriangulationResult
{
    std::vector<double> xy;          // output vertices, x and y each
    std::vector<TriIndices> triangles;
    std::vector<int> neighbours;     // three per triangle: opposite each corner, -1 none
};

// False with a reason when the triangulation throws.
bool triangulateConstrained(const std::vector<double>& xy, const std::vector<int>& segments,
                            TriangulationResult& out, std::string* why = nullptr);

} // namespace sightline
