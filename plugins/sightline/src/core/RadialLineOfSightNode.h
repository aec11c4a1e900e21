// RadialLineOfSightNode: what an eye sees around itself out to a radius.
// Spokes run from the eye in the tangent plane at the eye (the plane
// normal to the geocentric direction of the eye), turning evenly about that
// direction; each is tested against a terrain node and the disc is drawn as
// one wedge per pair of spokes: the visible colour from the eye to the
// first obstruction, the blocked colour beyond it out to the radius.
//
// The disc is the tool's own overlay (Scenehub::kOverlayMask): rays cast
// with Scenehub::kRayMask, its own included, pass through it.
//
// The globe's terrain below the terrain node (its TerrainEngineNode) is not
// met by rays: each spoke walks its height field instead (GroundMarch.h),
// which finds the same first obstruction without meshing or intersecting
// the tiles' triangles. Everything else (models, walls) is met by the rays.
// A walk resumes where the last one found the ground still below the spoke,
// unless the terrain has new tiles since.
#pragma once

#include "GroundMarch.h"

#include <osg/Geometry>
#include <osg/Group>
#include <osg/Vec3d>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <vector>

namespace sightline {

class RadialLineOfSightNode : public osg::Group
{
public:
    // terrain: what obstructs the rays (not null for build to succeed).
    explicit RadialLineOfSightNode(osg::Node* terrain);

    void setCenter(const osg::Vec3d& centre);
    const osg::Vec3d& getCenter() const { return m_centre; }
    // The larger of n and 1.
    void setSpokeCount(int n);
    int getSpokeCount() const { return m_spokeCount; }
    void setVisibleColor(const osg::Vec4f& colour);
    void setBlockedColor(const osg::Vec4f& colour);
    // The ground the spokes walk; build takes the terrain's own field when
    // none is set (a DEM's grid in the benchmark).
    void setGround(GroundField* ground);
    double getRadius() const { return m_radius; }

    // Builds the spokes and a disc of the current radius without testing
    // rays; false when the spoke count is below 1, the terrain is null, the
    // radius is negative or the centre is the earth's centre.
    bool build();
    // New radius (at least 1 m) when it differs from the old one by more
    // than the tolerance: growing tests the spokes not yet obstructed over
    // their new length; shrinking frees the spokes obstructed at or beyond
    // the new radius.
    void setRadius(double radius, double tolerance);

    // For tests and the label: the spokes obstructed within the radius.
    int blockedSpokes() const;
    // The distance from the eye to spoke k's first obstruction within the
    // radius; 0 when it has none (or k is out of range).
    double obstructionDistance(int k) const;
    osg::Geometry* getDisc() const { return m_geometry.get(); }

protected:
    ~RadialLineOfSightNode() override = default;

private:
    struct Spoke
    {
        osg::Vec3d direction;
        double hitDistance = 0;
        bool hit = false;
        double clearTo = 0; // the ground walked and found below the spoke up to here
        double frameAt = -1; // where the last walk ended, and that point in the ground's frame
        osg::Vec3d frame;
    };
    osg::Vec3d endOf(size_t k) const;
    osg::Vec3d innerOf(size_t k) const;
    void writeVertices();

    osg::Vec3d m_centre;
    double m_radius = 5.0;
    int m_spokeCount = 20;
    osg::Vec4f m_visible{1, 1, 0, 1};
    osg::Vec4f m_blocked{1, 0, 0, 1};
    osg::ref_ptr<osg::Node> m_terrain;
    osg::ref_ptr<osg::Node> m_skipped; // the terrain engine the rays leave to the walk
    osg::ref_ptr<GroundField> m_ground;
    unsigned m_groundRevision = 0;
    std::vector<Spoke> m_spokes;
    osg::ref_ptr<osg::Geometry> m_geometry;
};

} // namespace sightline
