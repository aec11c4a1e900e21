// The terrain surface inside a drawn polygon, as the cut-and-fill and flood
// tools model it: elevation samples along the polygon's edges and on a grid
// over its extent, in a local UTM frame (metres east and north of the first
// vertex, in the UTM zone of that vertex), triangulated inside the polygon.
//
// Refused, with a reason for the user:
// - fewer than 3 vertices, or vertices that span no width in longitude;
// - a sample without elevation data (a hole in the DEM, or outside it) on
//   the boundary or inside the polygon: the no-data value would enter the
//   sums as an elevation;
// - edges that cross (the triangulation has to add points).
#pragma once

#include "TerrainVolumes.h"

#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace earth {
class ElevationQuery;
class SpatialReference;
}

namespace sightline {

enum class GridKind
{
    // 10 x 10 nodes over the bounding box, inside the polygon or not (the
    // ones outside belong to no triangle): the cut-and-fill tool.
    BoundsTenByTen,
    // 100 columns and as many rows as keep the cells square in degrees
    // (at most kMaxGridRows), only nodes strictly inside: the flood tool.
    InteriorSquare
};

constexpr int kMaxGridRows = 1000;

struct TerrainSurface
{
    osg::ref_ptr<const earth::SpatialReference> utm;
    osg::Vec3d origin;                    // UTM easting, northing of the first sample
    std::vector<osg::Vec3f> boundaryLocal; // boundary samples, local frame
    std::vector<osg::Vec3f> triInput;      // boundary, then grid samples, local frame
    std::vector<osg::Vec3d> gridPoints;    // grid samples as (lon, lat, elevation)
    std::vector<TriIndices> triangles;
    std::vector<osg::Vec3f> vertices;      // triangulated points with their elevations
    double minElevation = 0, maxElevation = 0;
    double meanVertexAltitude = 0;         // mean altitude of the given vertices
};

// vertices: (longitude, latitude, altitude) in mapSRS (geographic), in
// drawing order. samplesPerEdge: boundary samples per edge (10 or 100).
// False with `why` set when refused (see above); `out` is then partly
// filled.
bool buildTerrainSurface(const std::vector<osg::Vec3d>& vertices, const earth::SpatialReference* mapSRS,
                         earth::ElevationQuery& query, int samplesPerEdge, GridKind grid, TerrainSurface& out,
                         std::string& why);

// Strictly inside a ring by the even-odd rule (x, y only); a point on an
// edge or a vertex is not inside.
bool isInsidePolygon(const osg::Vec3d& point, const std::vector<osg::Vec3d>& ring);

// The texts the tools show when a surface is refused.
extern const char* const kNoDataMessage;
extern const char* const kBadPolygonMessage;

} // namespace sightline
