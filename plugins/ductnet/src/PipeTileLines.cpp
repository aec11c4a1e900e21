/*
 * Ties the vertices of shared pipe geometry to the records of single segments, through the
 * PipeTileLines held as the geometry's user data. Picking goes from a hit vertex to its record,
 * and painting goes the other way, from GIDs to vertex runs. To place a built tile, mergedCells
 * collects the geometries and moveSegments applies one map per segment to them. Both must see the
 * same cells in the same order, since moves are matched to segments by counting alone.
 */
#include "PipeTileLines.h"

#include "Parallel.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>

#include <algorithm>
#include <cmath>

namespace ductnet {

PipeTileLines* PipeTileLines::of(const osg::Drawable* drawable)
{
    // The const is cast away because moveSegments empties the table's middles through this
    // pointer. User data of another type, or none, gives null.
    return drawable ? dynamic_cast<PipeTileLines*>(const_cast<osg::Referenced*>(drawable->getUserData())) : nullptr;
}

size_t PipeTileLines::segmentOf(unsigned vertex) const
{
    // the last segment whose run starts at or before the vertex
    const auto after = std::upper_bound(first.begin(), first.end(), vertex);
    // The last entry of first is the end of the last run, not a start. With first = {0, 8, 20},
    // vertex 8 finds the entry 20 and gives segment 1, while vertex 20 finds nothing above it and
    // gives records.size().
    if (after == first.begin() || after == first.end())
        return records.size();
    return size_t(after - first.begin()) - 1;
}

const CPPipeLine* segmentAt(const osgUtil::LineSegmentIntersector::Intersection& hit)
{
    const osg::Geometry* geometry = hit.drawable.valid() ? hit.drawable->asGeometry() : nullptr;
    const PipeTileLines* lines = PipeTileLines::of(geometry);
    if (!lines || hit.indexList.empty())
        return nullptr;
    // One vertex of the hit primitive is enough, as a segment's vertices form one run.
    const size_t i = lines->segmentOf(hit.indexList[0]);
    return i < lines->records.size() ? lines->records[i] : nullptr;
}

bool paintSegments(osg::Geometry& geometry, const std::set<std::string>& gids, const osg::Vec4d& colour)
{
    const PipeTileLines* lines = PipeTileLines::of(&geometry);
    const auto* old = dynamic_cast<const osg::Vec4dArray*>(geometry.getColorArray());
    if (!lines || !old || old->empty())
        return false;
    osg::ref_ptr<osg::Vec4dArray> colours;
    for (size_t i = 0; i < lines->records.size(); ++i) {
        if (!gids.count(lines->records[i]->m_gid))
            continue;
        // The copy waits for the first match, so a geometry without a named segment keeps its
        // array and costs no allocation.
        if (!colours.valid()) {
            const unsigned n = geometry.getVertexArray()->getNumElements();
            // Only a per-vertex array of full length can be copied as it is. Otherwise its first
            // colour is spread over the n vertices, so that single runs can differ.
            if (old->getBinding() == osg::Array::BIND_PER_VERTEX && old->size() == n) {
                colours = new osg::Vec4dArray(old->begin(), old->end());
            } else {
                colours = new osg::Vec4dArray(n);
                std::fill(colours->begin(), colours->end(), (*old)[0]);
            }
        }
        std::fill(colours->begin() + lines->first[i], colours->begin() + lines->first[i + 1], colour);
    }
    if (!colours.valid())
        return false;
    // The old array is replaced, never written to, so a caller that kept a reference can put it
    // back.
    geometry.setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    return true;
}

std::vector<MergedCell> mergedCells(osg::Node* tile)
{
    struct Cells : osg::NodeVisitor
    {
        // The override makes the visitor enter nodes hidden by their mask too; hidden segments
        // must be counted and moved like the others.
        Cells() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
        void apply(osg::PositionAttitudeTransform& place) override
        {
            MergedCell cell{&place, {}};
            for (unsigned c = 0; c < place.getNumChildren(); ++c) {
                osg::Geode* geode = place.getChild(c)->asGeode();
                for (unsigned d = 0; geode && d < geode->getNumDrawables(); ++d) {
                    osg::Geometry* g = geode->getDrawable(d)->asGeometry();
                    // The vertex type is checked here because moveSegments casts the array without
                    // checking.
                    if (PipeTileLines::of(g) && dynamic_cast<osg::Vec3Array*>(g->getVertexArray()))
                        cell.geometries.push_back(g);
                }
            }
            found.push_back(cell);
        }
        // Not traversing ends the descent, which keeps geometry below a transform out of the
        // cells.
        void apply(osg::MatrixTransform&) override {}
        std::vector<MergedCell> found;
    } cells;
    if (tile)
        tile->accept(cells);
    return cells.found;
}

osg::ref_ptr<osg::Vec3bArray> packNormals(const osg::Vec3Array& normals)
{
    osg::ref_ptr<osg::Vec3bArray> packed = new osg::Vec3bArray(normals.size());
    std::transform(normals.begin(), normals.end(), packed->begin(), packNormal);
    // read as -1 to 1, also by a program whose normal is a generic attribute
    packed->setNormalize(true);
    packed->setBinding(osg::Array::BIND_PER_VERTEX);
    return packed;
}

void moveSegments(const std::vector<MergedCell>& cells, const std::vector<osg::Matrixd>& moves)
{
    // First, in order: where each geometry's segments start in `moves` and
    // where each cell's position goes (with the cell's first segment).
    // Then the segments are moved and their normals packed a run of
    // segments at a time, on several threads: each vertex is written by the
    // one run it belongs to, so the arrays are the same as moving the
    // segments one after the other.
    struct Moving
    {
        osg::Geometry* geometry;
        PipeTileLines* lines;
        osg::Vec3Array *vertices, *normals;
        osg::ref_ptr<osg::Vec3bArray> packed;
        size_t firstMove;
        osg::Vec3d origin, moved;
    };
    std::vector<Moving> moving;
    std::vector<osg::Vec3d> positions;
    size_t k = 0;
    for (const MergedCell& cell : cells) {
        const osg::Vec3d origin = cell.place->getPosition();
        bool placed = false;
        osg::Vec3d moved = origin;
        const size_t cellStart = moving.size();
        for (osg::Geometry* g : cell.geometries) {
            PipeTileLines* lines = PipeTileLines::of(g);
            auto* v = static_cast<osg::Vec3Array*>(g->getVertexArray());
            auto* n = dynamic_cast<osg::Vec3Array*>(g->getNormalArray());
            // Packing replaces the float normals by bytes, so this failed cast is what marks a
            // geometry as done.
            if (!n) { // placed and packed before
                k += lines->records.size();
                continue;
            }
            // The cell's position goes through its first segment's map, which keeps the vertices'
            // float offsets from it small.
            if (!placed && !lines->records.empty() && k < moves.size()) {
                moved = origin * moves[k];
                placed = true;
            }
            osg::ref_ptr<osg::Vec3bArray> packed = new osg::Vec3bArray(n->size());
            moving.push_back({g, lines, v, n, packed, k, origin, origin});
            // Geometries of 3 and 5 segments take moves 0 to 2 and 3 to 7.
            k += lines->records.size();
        }
        // Geometries without segments may have been queued before the new place was known, so it
        // is filled in for the whole cell afterwards.
        for (size_t i = cellStart; i < moving.size(); ++i)
            moving[i].moved = moved;
        positions.push_back(moved);
    }
    // the runs: (geometry, first segment, end segment)
    struct Run
    {
        size_t geometry, begin, end;
    };
    std::vector<Run> runs;
    // A geometry of 600 segments gives the runs 0 to 256, 256 to 512 and 512 to 600, so one large
    // geometry is still shared among threads.
    const size_t runLength = 256;
    for (size_t at = 0; at < moving.size(); ++at)
        for (size_t i = 0; i < moving[at].lines->records.size(); i += runLength)
            runs.push_back({at, i, std::min(moving[at].lines->records.size(), i + runLength)});
    forEachIndex(runs.size(), [&](size_t r) {
        const Run& run = runs[r];
        Moving& m = moving[run.geometry];
        osg::Vec3Array& v = *m.vertices;
        osg::Vec3Array& n = *m.normals;
        for (size_t i = run.begin; i < run.end; ++i) {
            const unsigned from = m.lines->first[i], to = m.lines->first[i + 1];
            if (m.firstMove + i < moves.size()) {
                const osg::Matrixd& move = moves[m.firstMove + i];
                // Normals need the inverse transpose of the map. transform3x3 with the matrix
                // first multiplies from the other side than v * m, which supplies the transpose.
                const osg::Matrixd normalMove = osg::Matrixd::inverse(move);
                const bool affine = isAffine(move);
                for (unsigned j = from; j < to; ++j) {
                    v[j] = moveVertex(v[j], m.origin, move, affine, m.moved);
                    n[j] = moveNormal(n[j], normalMove);
                }
            }
            // Packing follows the move, as it rounds; segments without a move are packed too.
            for (unsigned j = from; j < to; ++j)
                (*m.packed)[j] = packNormal(n[j]);
        }
    });
    for (Moving& m : moving) {
        // vertices of no segment (none are made) would be packed as they are
        for (size_t j = m.lines->first.empty() ? 0 : m.lines->first.back(); j < m.normals->size(); ++j)
            (*m.packed)[j] = packNormal((*m.normals)[j]);
        // Swapping with an empty vector frees the memory, which clear() would keep.
        std::vector<osg::Vec3f>().swap(m.lines->middles);
        m.packed->setNormalize(true);
        m.packed->setBinding(osg::Array::BIND_PER_VERTEX);
        // This may free the float normals, so m.normals must not be used after it.
        m.geometry->setNormalArray(m.packed.get(), osg::Array::BIND_PER_VERTEX);
        m.vertices->dirty();
        m.geometry->dirtyBound();
    }
    // Positions has one entry per cell, including cells without geometries, so the indices agree.
    for (size_t c = 0; c < cells.size(); ++c)
        cells[c].place->setPosition(positions[c]);
}

} // namespace ductnet
