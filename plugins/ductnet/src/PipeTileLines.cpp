#include "PipeTileLines.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>

#include <algorithm>
#include <cmath>

namespace ductnet {

PipeTileLines* PipeTileLines::of(const osg::Drawable* drawable)
{
    return drawable ? dynamic_cast<PipeTileLines*>(const_cast<osg::Referenced*>(drawable->getUserData())) : nullptr;
}

size_t PipeTileLines::segmentOf(unsigned vertex) const
{
    // the last segment whose run starts at or before the vertex
    const auto after = std::upper_bound(first.begin(), first.end(), vertex);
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

std::vector<MergedCell> mergedCells(osg::Node* tile)
{
    struct Cells : osg::NodeVisitor
    {
        Cells() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
        void apply(osg::PositionAttitudeTransform& place) override
        {
            MergedCell cell{&place, {}};
            for (unsigned c = 0; c < place.getNumChildren(); ++c) {
                osg::Geode* geode = place.getChild(c)->asGeode();
                for (unsigned d = 0; geode && d < geode->getNumDrawables(); ++d) {
                    osg::Geometry* g = geode->getDrawable(d)->asGeometry();
                    if (PipeTileLines::of(g) && dynamic_cast<osg::Vec3Array*>(g->getVertexArray()))
                        cell.geometries.push_back(g);
                }
            }
            found.push_back(cell);
        }
        void apply(osg::MatrixTransform&) override {}
        std::vector<MergedCell> found;
    } cells;
    if (tile)
        tile->accept(cells);
    return cells.found;
}

osg::Vec3b packNormal(const osg::Vec3f& normal)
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
    size_t k = 0;
    for (const MergedCell& cell : cells) {
        const osg::Vec3d origin = cell.place->getPosition();
        bool placed = false;
        osg::Vec3d moved = origin;
        for (osg::Geometry* g : cell.geometries) {
            PipeTileLines* lines = PipeTileLines::of(g);
            auto* v = static_cast<osg::Vec3Array*>(g->getVertexArray());
            auto* n = dynamic_cast<osg::Vec3Array*>(g->getNormalArray());
            if (!n) { // placed and packed before
                k += lines->records.size();
                continue;
            }
            for (size_t i = 0; i < lines->records.size() && k < moves.size(); ++i, ++k) {
                const osg::Matrixd& move = moves[k];
                if (!placed) {
                    moved = origin * move;
                    placed = true;
                }
                const osg::Matrixd normalMove = osg::Matrixd::inverse(move);
                for (unsigned j = lines->first[i]; j < lines->first[i + 1]; ++j) {
                    (*v)[j] = osg::Vec3((osg::Vec3d((*v)[j]) + origin) * move - moved);
                    osg::Vec3d normal = osg::Matrixd::transform3x3(normalMove, osg::Vec3d((*n)[j]));
                    normal.normalize();
                    (*n)[j] = osg::Vec3(normal);
                }
            }
            std::vector<osg::Vec3f>().swap(lines->middles);
            g->setNormalArray(packNormals(*n).get(), osg::Array::BIND_PER_VERTEX);
            v->dirty();
            g->dirtyBound();
        }
        cell.place->setPosition(moved);
    }
}

} // namespace ductnet
