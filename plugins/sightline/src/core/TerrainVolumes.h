// Volumes and plan areas of a triangulated terrain surface against a
// horizontal plane: the cut and fill between the terrain and a reference
// elevation, and the flooded and dry plan areas at a water level.
//
// Vertices are (x, y) in metres of a local plane (a UTM frame) and z, the
// elevation in metres. A vertex lies above the plane when z > level; one at
// the level counts as below. A triangle that the plane cuts is split along
// the cut into a triangle and a quadrilateral, each part counted on its own
// side. Areas are |cross product| / 2 in double precision.
#pragma once

#include <osg/Vec3d>
#include <osg/Vec3f>

#include <cstdint>
#include <vector>

namespace sightline {

// One triangle: three indices into a vertex list.
struct TriIndices
{
    int32_t v[3];
};

// Plan area of a triangle (z ignored), square metres.
double planArea(const osg::Vec3d& u, const osg::Vec3d& v, const osg::Vec3d& w);

// Where the line through p with direction d meets the plane z = level;
// false (out untouched) when the line is parallel to it.
bool intersectLevel(double level, const osg::Vec3d& p, const osg::Vec3d& d, osg::Vec3d& out);

struct Volumes
{
    double fill = 0; // terrain below the reference: volume to fill, m3
    double cut = 0;  // terrain above the reference: volume to cut, m3
};
// Cut and fill of the triangles against the reference elevation. Triangles
// with an index outside the vertex list are skipped.
Volumes computeVolumes(const std::vector<TriIndices>& triangles, const std::vector<osg::Vec3f>& vertices,
                       double reference);

struct Areas
{
    double flooded = 0; // plan area at or below the level, m2
    double dry = 0;     // plan area above the level, m2
};
// Flooded and dry plan areas at a water level; flooded + dry is the plan
// area of the surface at every level.
Areas computeAreas(const std::vector<TriIndices>& triangles, const std::vector<osg::Vec3f>& vertices, double level);

} // namespace sightline
