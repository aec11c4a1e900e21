// The sweep of a section along a path, on plain arrays.
//
// The section is drawn in its own plane: x and y across the path, z (usually
// 0) along it. At the first path point the section's z axis is turned onto
// the path direction by the smallest rotation (so a path along +y keeps the
// section's x axis as x); from there the frame is carried along the path by
// the smallest rotation at each bend, so it never twists or flips. At an
// inner path point the section is mitred (cut by the plane halfway between
// the two directions), so every vertex lies at the section's distance from
// both segment lines that meet there; a turn sharper than 120 degrees gets a
// round joint instead: sections centred on the point, turned from the
// incoming direction to the outgoing one in steps of at most 30 degrees.
//
// A section whose last point repeats its first (within 1e-6 of its size) is
// closed: the seam is kept as a vertex of its own so texture coordinates run
// 0..1 round it. Where two section edges meet at more than 75 degrees the
// vertex is doubled, one copy with each edge's normal (flat sides for a
// rectangle, smooth shading for a polygonal circle).
//
// Refused without NaN: repeated points (path or section) are dropped, as are
// points that are not finite; a path with fewer than two distinct points or a
// section with fewer than two gives an empty mesh.
#pragma once

#include <lofting/Export.h>

#include <osg/Vec2d>
#include <osg/Vec2f>
#include <osg/Vec3d>
#include <osg/Vec3f>

#include <vector>

namespace lofting {

struct SweepMesh
{
    // Ring after ring, ringSize vertices each.
    std::vector<osg::Vec3f> vertices;
    // Unit length, pointing out of the swept surface (away from the inside of
    // the section, whichever way its points run).
    std::vector<osg::Vec3f> normals;
    // s round the section (0..1 by length), t along the path (0..1 by length).
    std::vector<osg::Vec2f> texCoords;
    unsigned ringSize = 0;
    // For each ring, the index into the given path of the point it sits on.
    std::vector<unsigned> ringPathIndex;
    // One GL_QUAD_STRIP index list per pair of consecutive rings; faces are
    // front-facing (counter-clockwise) seen from outside.
    std::vector<std::vector<unsigned>> strips;

    bool empty() const { return vertices.empty(); }
};

LOFTING_EXPORT SweepMesh sweep(const std::vector<osg::Vec3d>& path, const std::vector<osg::Vec3d>& section);

// A section made ready for sweeping (its ring, normals and s), so that many
// paths can be swept with one section without reading it again each time.
// sweepPrepared(path, SweepSection(section)) is sweep(path, section).
class LOFTING_EXPORT SweepSection
{
public:
    SweepSection() = default;
    explicit SweepSection(const std::vector<osg::Vec3d>& section);

    // One vertex of the ring: where it sits in the section, its outward
    // normal in the section plane, and s.
    struct RingEntry
    {
        osg::Vec3d p;
        osg::Vec2d n;
        double s;
    };
    std::vector<RingEntry> ring;
    bool ccw = true;
};

LOFTING_EXPORT SweepMesh sweepPrepared(const std::vector<osg::Vec3d>& path, const SweepSection& section);

// One straight segment swept with prepared sections, written into the
// caller's arrays: for a segment from `from` to `to`, rings() appends exactly
// the vertices and normals of sweepPrepared({from, to}, section), with the
// segment's frame worked out once for every section. Texture coordinates and
// the strip are those of any straight segment swept with the section.
class LOFTING_EXPORT SegmentSweep
{
public:
    // False where sweepPrepared would drop a point (the points equal or not
    // finite): such a segment has no rings here.
    bool set(const osg::Vec3d& from, const osg::Vec3d& to);
    void rings(const SweepSection& section, std::vector<osg::Vec3f>& vertices, std::vector<osg::Vec3f>& normals) const;

private:
    osg::Vec3d _from, _to, _n, _b, _t;
};

} // namespace lofting
