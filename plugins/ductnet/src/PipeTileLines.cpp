#include "PipeTileLines.h"

#include <osg/Geode>
#include <osg/PositionAttitudeTransform>

#include <algorithm>
#include <unordered_map>

namespace ductnet {

PipeTileLines* PipeTileLines::of(const osg::Drawable* drawable)
{
    return drawable ? dynamic_cast<PipeTileLines*>(const_cast<osg::Referenced*>(drawable->getUserData())) : nullptr;
}

const CPPipeLine* segmentAt(const osgUtil::LineSegmentIntersector::Intersection& hit)
{
    const osg::Geometry* geometry = hit.drawable.valid() ? hit.drawable->asGeometry() : nullptr;
    const PipeTileLines* lines = PipeTileLines::of(geometry);
    if (!lines || hit.indexList.empty())
        return nullptr;
    const auto* ids = dynamic_cast<const osg::UIntArray*>(geometry->getVertexAttribArray(kSegmentAttribute));
    if (!ids || hit.indexList[0] >= ids->size())
        return nullptr;
    const unsigned id = (*ids)[hit.indexList[0]];
    return id < lines->records.size() ? lines->records[id] : nullptr;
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
        if (!colours.valid()) {
            const unsigned n = geometry.getVertexArray()->getNumElements();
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
    geometry.setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    return true;
}

void followMarks(osg::Node* tile, const std::vector<osg::Matrixd>& moves,
                 const std::vector<osg::MatrixTransform*>& marks)
{
    std::unordered_map<const osg::MatrixTransform*, size_t> index;
    for (size_t i = 0; i < marks.size(); ++i)
        index[marks[i]] = i;
    // How a point of the planar frame moves with segment i's transform.
    auto moveOf = [&](const osg::MatrixTransform* mark) {
        const auto found = index.find(mark);
        return found == index.end() ? osg::Matrixd() : moves[found->second];
    };

    struct Cells : osg::NodeVisitor
    {
        Cells() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
        void apply(osg::PositionAttitudeTransform& cell) override { found.push_back(&cell); }
        // the cells lie under the lines' groups, never below a transform
        // (a fitting's, a well's)
        void apply(osg::MatrixTransform&) override {}
        std::vector<osg::PositionAttitudeTransform*> found;
    } cells;
    tile->accept(cells);
    for (osg::PositionAttitudeTransform* cell : cells.found) {
        const osg::Vec3d origin = cell->getPosition();
        bool placed = false;
        osg::Vec3d moved = origin;
        for (unsigned c = 0; c < cell->getNumChildren(); ++c) {
            osg::Geode* geode = cell->getChild(c)->asGeode();
            for (unsigned d = 0; geode && d < geode->getNumDrawables(); ++d) {
                osg::Geometry* g = geode->getDrawable(d)->asGeometry();
                PipeTileLines* lines = PipeTileLines::of(g);
                auto* v = g ? dynamic_cast<osg::Vec3Array*>(g->getVertexArray()) : nullptr;
                auto* n = g ? dynamic_cast<osg::Vec3Array*>(g->getNormalArray()) : nullptr;
                if (!lines || !v || !n)
                    continue;
                for (size_t i = 0; i < lines->records.size(); ++i) {
                    const osg::Matrixd move = moveOf(lines->marks[i].get());
                    if (!placed) {
                        moved = origin * move;
                        placed = true;
                    }
                    const osg::Matrixd normalMove = osg::Matrixd::inverse(move);
                    for (unsigned k = lines->first[i]; k < lines->first[i + 1]; ++k) {
                        (*v)[k] = osg::Vec3((osg::Vec3d((*v)[k]) + origin) * move - moved);
                        osg::Vec3d normal = osg::Matrixd::transform3x3(normalMove, osg::Vec3d((*n)[k]));
                        normal.normalize();
                        (*n)[k] = osg::Vec3(normal);
                    }
                }
                v->dirty();
                n->dirty();
                g->dirtyBound();
            }
        }
        cell->setPosition(moved);
    }
}

} // namespace ductnet
