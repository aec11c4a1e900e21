// The segments of one tile drawn together: one geometry per look (tubes of
// one diameter, boxes of one section) and per square kilometre, the
// vertices placed in the tile's frame. Each vertex carries its segment's
// position in the tile (vertex attribute kSegmentAttribute), and the
// geometry's user data, a PipeTileLines, turns that position back into the
// segment's record: so a pick or a highlight names one segment although
// thousands share a drawable.
//
// The tile still holds one transform per segment, named with its GID and
// placed as the segment's own frame (they draw nothing and are not culled
// into): the pager's placement, the dumps and whoever looks a segment up by
// its name find it there. The records are the kind's own, not copies: the
// table keeps the kind alive while the tile is.
#pragma once

#include "CPPipeLine.h"

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/LineSegmentIntersector>

#include <set>
#include <string>
#include <vector>

namespace ductnet {

// The generic vertex attribute that holds a vertex's segment position.
constexpr unsigned kSegmentAttribute = 6;

class PipeTileLines : public osg::Referenced
{
public:
    // By segment position: the kind's record and the transform that places
    // it.
    std::vector<const CPPipeLine*> records;
    std::vector<osg::ref_ptr<osg::MatrixTransform>> marks;
    // The kind that holds the records (they are read only once loaded).
    osg::ref_ptr<const osg::Referenced> kind;
    // The segment's vertices: first[i] up to first[i + 1].
    std::vector<unsigned> first;

    static PipeTileLines* of(const osg::Drawable* drawable);
};

// The record of the segment a pick hit, or null when the hit is not on
// merged pipe geometry.
const CPPipeLine* segmentAt(const osgUtil::LineSegmentIntersector::Intersection& hit);

// Paints the vertices of the named segments (by GID) in the colour, the
// others keeping theirs; false when the geometry holds none of them.
bool paintSegments(osg::Geometry& geometry, const std::set<std::string>& gids, const osg::Vec4d& colour);

// Moves each merged segment's vertices (and normals) as its transform was
// moved: marks[i]'s matrix was multiplied by moves[i]. The geometries'
// vertices stay relative to their cell's position, which moves with the
// cell's first segment.
void followMarks(osg::Node* tile, const std::vector<osg::Matrixd>& moves,
                 const std::vector<osg::MatrixTransform*>& marks);

} // namespace ductnet
