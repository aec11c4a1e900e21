// The segments of one tile drawn together: one geometry per look (tubes of
// one diameter, boxes of one section) and per square kilometre, the
// vertices placed in the tile's frame, each segment's vertices one run.
// The geometry's user data, a PipeTileLines, turns a vertex back into its
// segment's record: so a pick or a highlight names one segment although
// thousands share a drawable. The geometry's descriptions are its
// segments' GIDs in the same order, so that a scene written out or walked
// by name still names every segment.
//
// A segment has no node of its own (a transform per segment cost more than
// its vertices). The records are the kind's own, not copies: the table
// keeps the kind alive while the tile is.
#pragma once

#include "CPPipeLine.h"

#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/PositionAttitudeTransform>
#include <osgUtil/LineSegmentIntersector>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ductnet {

class PipeTileLines : public osg::Referenced
{
public:
    // By segment position: the kind's record.
    std::vector<const CPPipeLine*> records;
    // The kind that holds the records (they are read only once loaded).
    osg::ref_ptr<const osg::Referenced> kind;
    // The segment's vertices: first[i] up to first[i + 1].
    std::vector<unsigned> first;
    // Each segment's middle in the tile's planar frame, until the leaf
    // places the segment on the globe by a map exact there (moveSegments).
    std::vector<osg::Vec3f> middles;

    static PipeTileLines* of(const osg::Drawable* drawable);
    // The position of the segment a vertex belongs to; records.size() for
    // a vertex of none.
    size_t segmentOf(unsigned vertex) const;
};

// The record of the segment a pick hit, or null when the hit is not on
// merged pipe geometry.
const CPPipeLine* segmentAt(const osgUtil::LineSegmentIntersector::Intersection& hit);

// Paints the vertices of the named segments (by GID) in the colour, the
// others keeping theirs; false when the geometry holds none of them.
bool paintSegments(osg::Geometry& geometry, const std::set<std::string>& gids, const osg::Vec4d& colour);

// The square kilometres of a tile's lines: each cell's position and its
// merged geometries, in the order they are drawn. Cells lie under the
// lines' groups, never below a transform (a fitting's, a well's).
struct MergedCell
{
    osg::PositionAttitudeTransform* place;
    std::vector<osg::Geometry*> geometries;
};
std::vector<MergedCell> mergedCells(osg::Node* tile);

// Moves every merged segment's vertices (and normals) by its map: the
// segments counted through the cells' geometries in order, segment k by
// moves[k] (segments past the last move stay). The vertices stay relative
// to their cell's position, which moves with the cell's first segment. The
// middles are let go, and the normals, float while the tile is built, are
// then packed (packNormal): a vertex keeps 15 bytes instead of 24, which is
// most of a large net's memory. A geometry packed already is left alone.
void moveSegments(const std::vector<MergedCell>& cells, const std::vector<osg::Matrixd>& moves);

// Where a leaf puts the segments it is built with: for the segments'
// middles (in the tile's planar frame, in the order moveSegments counts
// the segments), each one's map from that frame into the leaf's. A tile
// given one is built placed: each vertex is computed as building the tile
// and then moveSegments would compute it, in one pass and without the float
// normals in between.
using SegmentPlacing = std::function<std::vector<osg::Matrixd>(const std::vector<osg::Vec3d>& middles)>;

// v * m as osg::Matrixd computes it. For a matrix of last column (0, 0, 0,
// 1) and a finite v the homogeneous term is exactly 1 and dividing by it
// changes nothing, so it is left out (a leaf has millions of vertices);
// anything else goes osg's way.
inline bool isAffine(const osg::Matrixd& m)
{
    return m(0, 3) == 0.0 && m(1, 3) == 0.0 && m(2, 3) == 0.0 && m(3, 3) == 1.0;
}
inline osg::Vec3d affineMult(const osg::Vec3d& v, const osg::Matrixd& m, bool affine)
{
    if (!affine || !std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z()))
        return v * m;
    return osg::Vec3d(m(0, 0) * v.x() + m(1, 0) * v.y() + m(2, 0) * v.z() + m(3, 0),
                      m(0, 1) * v.x() + m(1, 1) * v.y() + m(2, 1) * v.z() + m(3, 1),
                      m(0, 2) * v.x() + m(1, 2) * v.y() + m(2, 2) * v.z() + m(3, 2));
}

// A merged segment's vertex, relative to its cell at `origin`, moved by the
// segment's map and made relative to the cell's new place `moved`; and its
// normal turned by the map's inverse (`normalMove`), unit length. What
// moveSegments does to a built tile and a leaf built in place does as it
// goes.
inline osg::Vec3 moveVertex(const osg::Vec3& v, const osg::Vec3d& origin, const osg::Matrixd& move, bool affine,
                            const osg::Vec3d& moved)
{
    return osg::Vec3(affineMult(osg::Vec3d(v) + origin, move, affine) - moved);
}
inline osg::Vec3 moveNormal(const osg::Vec3& n, const osg::Matrixd& normalMove)
{
    osg::Vec3d turned = osg::Matrixd::transform3x3(normalMove, osg::Vec3d(n));
    turned.normalize();
    return osg::Vec3(turned);
}

// A unit normal as three signed bytes, each round(127 x): GL reads it back
// (normalized) within 1 / 254 a component of the float one. Inline: it runs
// for every vertex of a leaf.
inline osg::Vec3b packNormal(const osg::Vec3f& normal)
{
    // round(127 x), halves away from zero, as std::round (which is a call,
    // a tenth of a large tile's build): the fraction after truncating is exact
    auto component = [](float x) {
        const float scaled = std::max(-1.0f, std::min(1.0f, x)) * 127.0f;
        int whole = static_cast<int>(scaled);
        const float rest = scaled - float(whole);
        whole += rest >= 0.5f ? 1 : rest <= -0.5f ? -1 : 0;
        return static_cast<signed char>(whole);
    };
    return osg::Vec3b(component(normal.x()), component(normal.y()), component(normal.z()));
}
// The normal array a merged geometry draws with, made of those.
osg::ref_ptr<osg::Vec3bArray> packNormals(const osg::Vec3Array& normals);

} // namespace ductnet
