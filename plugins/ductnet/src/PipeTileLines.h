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
#include <osg/PositionAttitudeTransform>
#include <osgUtil/LineSegmentIntersector>

#include <algorithm>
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
