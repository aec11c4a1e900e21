// Where a straight ray from an eye first meets the ground, found by walking
// the ray over a height field instead of intersecting a triangle mesh.
//
// The field is the ground the globe already draws (its terrain tiles) or a
// DEM's grid, both triangles over a regular lattice. The walk carries the
// ray into the field's planar frame at knots kKnotSpacing metres apart
// (x and y linearly between knots, the ray's height above the ellipsoid
// on the parabola through three knots) and compares the ground's height
// under the ray with the ray's own where the ray crosses a triangle's edge:
// between two such crossings both are straight, so the first crossing where
// the ground reaches the ray and the one before it hold the obstruction,
// found where the two lines meet. Where the lattice changes within a knot
// span (tiles of two levels) the walk steps a quarter of the finer sample
// spacing and narrows the step that meets the ground by halving to a
// millimetre. Ground the field has no data for does not obstruct (as no
// mesh is there to meet).
#pragma once

#include <osg/Referenced>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <vector>

namespace earth {
class SpatialReference;
class TerrainEngineNode;
}
namespace osg {
class Node;
}
namespace osgUtil {
class Intersector;
}

namespace sightline {

constexpr double kKnotSpacing = 64.0;

// The lines the field's triangles lie between, in the frame: with
// u = (x - x0) / dx and v = (y - y0) / dy, the edges lie on whole u, whole
// v and whole u + diagonal * v (diagonal +1 or -1).
struct Lattice
{
    double x0 = 0, y0 = 0, dx = 0, dy = 0;
    int diagonal = 0;
    bool operator==(const Lattice& o) const
    {
        return x0 == o.x0 && y0 == o.y0 && dx == o.dx && dy == o.dy && diagonal == o.diagonal;
    }
};

class GroundField : public osg::Referenced
{
public:
    // World (geocentric) points into the field's frame, in place: x and y
    // planar, z the height above the ellipsoid. False when a point cannot be
    // carried over.
    virtual bool toFrame(std::vector<osg::Vec3d>& points) const = 0;
    // The ground's height at a point of the frame; false where there is no
    // data.
    virtual bool height(double x, double y, double& h) const = 0;
    // The distance in metres between the field's samples near a point of
    // the frame (the walk steps a quarter of it).
    virtual double spacing(double x, double y) const = 0;
    // The lattice of the triangles at a point of the frame; false where
    // there is none (no data).
    virtual bool lattice(double x, double y, Lattice& out) const = 0;
    // Changes whenever the heights may have changed (new tiles).
    virtual unsigned revision() const { return 0; }

protected:
    ~GroundField() override = default;
};

// The surface the globe's terrain draws (`TerrainEngineNode::getHeight`,
// the finest tile loaded, its triangles as drawn); frame: longitude and
// latitude in degrees. Null for a null engine.
osg::ref_ptr<GroundField> terrainField(const earth::TerrainEngineNode* engine);

// A DEM's cells in a projected system as a cell-centre mesh draws them: two
// triangles a cell split from its north-east to its south-west corner.
// geo: the geographic system of the world frame (WGS 84).
class GridField : public GroundField
{
public:
    // heights: rows from the north, `cols` a row; origin: the north-west
    // corner of the grid (x, y of the system), cell: its size in metres.
    GridField(std::vector<float> heights, int cols, int rows, double west, double north, double cell,
              const earth::SpatialReference* system, const earth::SpatialReference* geo);

    bool toFrame(std::vector<osg::Vec3d>& points) const override;
    bool height(double x, double y, double& h) const override;
    double spacing(double, double) const override { return m_cell; }
    bool lattice(double x, double y, Lattice& out) const override;

protected:
    ~GridField() override;

private:
    std::vector<float> m_z;
    int m_cols, m_rows;
    double m_west, m_north, m_cell;
    osg::ref_ptr<const earth::SpatialReference> m_system, m_geo;
};

// One ray of a walk: from the eye along the unit direction, between from
// and to. hit: the distance where the ground first reaches the ray,
// negative when it stays below; clear: a distance up to which the ray is
// known to be above the ground (to, when there is no hit). fromFrame: the
// point at `from` already in the field's frame, when fromKnown (a walk
// going on from where the last one ended); toFrame: the point at `to` in
// the frame, once walked.
struct GroundRay
{
    osg::Vec3d direction;
    double from = 0, to = 0;
    double hit = -1, clear = 0;
    bool fromKnown = false;
    osg::Vec3d fromFrame, toFrame;
};

// Walks every ray (their knots carried into the field's frame together).
void walkGround(const GroundField& field, const osg::Vec3d& eye, std::vector<GroundRay>& rays);

// The globe's terrain below a node (the first one met), or null.
earth::TerrainEngineNode* findTerrain(osg::Node* scene);
// Runs the intersector through the scene with Scenehub::kRayMask, leaving
// out `skipped` and what lies below it (the terrain the rays walk instead).
void castRays(osg::Node* scene, osgUtil::Intersector* rays, const osg::Node* skipped);

} // namespace sightline
