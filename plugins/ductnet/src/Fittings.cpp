/*
 * Builds pipe fittings as small scene graphs, an arm and a collar per connected line, from shapes
 * tessellated once per look. The fitting calls the part builders, which take a geode from geodeOf
 * and pose it through place; geodeOf in turn asks lookOf for the cached shape. An open tile scope
 * on the same thread changes geodeOf from a geode per part to shared ones. ownGeodes undoes that
 * sharing below one node, so it must run before that node's drawables are changed.
 */
#include "Fittings.h"

#include "CXPipeLineCtrl.h"

#include <osg/Geode>
#include <osg/LOD>
#include <osg/ShapeDrawable>

namespace {

// The innermost open scope of this thread, null when none is open; being per thread, it needs no
// lock.
thread_local FittingTileScope* t_tileScope = nullptr;

// A geode the arms or collars of one look in a tile share (drawn as a Geode).
class TileGeode : public osg::Geode
{
};

osg::MatrixTransform* place(osg::Geode* geode, const osg::Matrixd& matrix)
{
    osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform(matrix);
    mt->addChild(geode);
    return mt.release();
}

osg::TessellationHints* withoutTop()
{
    // The top is the +z end, which the part's rotation later turns towards the tip.
    osg::TessellationHints* hints = new osg::TessellationHints;
    hints->setCreateTop(false);
    return hints;
}

} // namespace

osg::Node* FittingBuilder::createFitting(const CPPoint& record, const osg::Vec3d& centre,
                                         const std::vector<PipeArm>& arms, const osg::Vec4d& color) const
{
    osg::ref_ptr<osg::MatrixTransform> fitting = new osg::MatrixTransform(osg::Matrixd::translate(centre));
    fitting->setName(record.gid);
    if (osg::Group* group = createFittingGroup(arms, color))
        fitting->addChild(group);
    // The LOD sits above the translation, so its centre is in the parent's coordinates, not the
    // fitting's.
    osg::ref_ptr<osg::LOD> lod = new osg::LOD;
    lod->setCenter(osg::Vec3(centre));
    lod->addChild(fitting.get(), 0, 500);
    return lod.release();
}

osg::Group* FittingBuilder::createFittingGroup(const std::vector<PipeArm>& arms, const osg::Vec4d& color) const
{
    // With a count of 3 and two arms the result is null, and createFitting keeps the named
    // transform without children.
    if (arms.size() != m_count)
        return nullptr;
    osg::ref_ptr<osg::Group> group = new osg::Group;
    for (const PipeArm& arm : arms) {
        group->addChild(createArmNode(osg::Vec3d(), arm.direction, arm.radius, color));
        group->addChild(createCollarNode(osg::Vec3d(), arm.direction, 1.2 * arm.radius, color));
    }
    return group.release();
}

FittingTileScope::FittingTileScope() : m_outer(t_tileScope)
{
    t_tileScope = this;
}

FittingTileScope::~FittingTileScope()
{
    // Scopes must end in reverse order on the thread that opened them, or this would restore the
    // wrong one.
    t_tileScope = m_outer;
}

osg::Geode* FittingBuilder::geodeOf(bool collar, float radius, float height, const osg::Vec4& color) const
{
    const osg::ShapeDrawable* look = lookOf(collar, radius, height, color);
    // The look's address can serve as key because the builder never erases a look. A first use
    // creates an empty entry, which falls through to a new geode; so does the 257th part, once 256
    // are counted.
    FittingTileScope::Shared* shared = t_tileScope ? &t_tileScope->m_geodes[look] : nullptr;
    if (shared && shared->geode.valid() && shared->parts < FittingTileScope::kPartsPerGeode) {
        ++shared->parts;
        return shared->geode.get();
    }
    osg::ref_ptr<osg::Geode> geode = shared ? new TileGeode : new osg::Geode;
    geode->addDrawable(new osg::ShapeDrawable(*look, osg::CopyOp::SHALLOW_COPY));
    if (shared)
        *shared = {geode, 1};
    // Outside a scope nothing else holds the geode, so the caller must parent it at once, as place
    // does.
    return geode.release();
}

osg::ShapeDrawable* FittingBuilder::lookOf(bool collar, float radius, float height, const osg::Vec4& color) const
{
    // Held through tessellation and measuring, so a second thread wanting the same look waits and
    // gets it finished.
    std::lock_guard<std::mutex> lock(m_shapesMutex);
    osg::ref_ptr<osg::ShapeDrawable>& first =
        m_shapes[std::make_tuple(collar, radius, height, m_style == FittingStyle::B ? osg::Vec4() : color)];
    if (!first.valid()) {
        if (collar)
            first = new osg::ShapeDrawable(new osg::Cylinder(osg::Vec3(), radius, height));
        else
            first = new osg::ShapeDrawable(new osg::Capsule(osg::Vec3(), radius, height));
        // tops: the arm's capsule is open at the tip but for C; C's collar is open
        if (collar == (m_style == FittingStyle::C))
            first->setTessellationHints(withoutTop());
        // B never sets a colour, which is why its key leaves the colour out: one look serves every
        // colour asked for.
        if (m_style != FittingStyle::B)
            first->setColor(color);
        // Measured once: the copies below take the box with the arrays, so
        // none walks them again.
        first->getBoundingBox();
    }
    return first.get();
}

osg::MatrixTransform* FittingBuilder::createArmNode(osg::Vec3d origin, osg::Vec3d tip, double radius,
                                                    const osg::Vec4d& color) const
{
    const osg::Vec3d v = tip - origin;
    // The shape is centred on its own origin along z, so it is turned first and then moved to the
    // midpoint.
    return place(geodeOf(false, float(radius), float(v.length()), osg::Vec4(color)),
                 osg::Matrixd::rotate(osg::Vec3d(0, 0, 1), v) * osg::Matrixd::translate((tip + origin) / 2));
}

osg::MatrixTransform* FittingBuilder::createCollarNode(osg::Vec3d origin, osg::Vec3d tip, double radius,
                                                       const osg::Vec4d& color) const
{
    const osg::Vec3d v = tip - origin;
    // A collar of radius 0.132 is 0.066 high and reaches 0.033 to either side of the tip.
    return place(geodeOf(true, float(radius), float(0.5 * radius), osg::Vec4(color)),
                 osg::Matrixd::rotate(osg::Vec3d(0, 0, 1), v) * osg::Matrixd::translate(tip));
}

namespace ductnet {

void ownGeodes(osg::Node& node)
{
    struct Shared : osg::NodeVisitor
    {
        Shared() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            const osg::NodePath& path = getNodePath();
            if (dynamic_cast<TileGeode*>(&geode) && geode.getNumParents() > 1 && path.size() >= 2)
                found.emplace_back(path[path.size() - 2]->asGroup(), &geode);
        }
        std::vector<std::pair<osg::Group*, osg::ref_ptr<osg::Geode>>> found;
    } shared;
    // Replacement waits until the traversal ends, since it changes the child lists being walked.
    node.accept(shared);
    for (auto& [parent, geode] : shared.found) {
        if (!parent)
            continue;
        // the drawables copied, their arrays and primitives shared
        osg::ref_ptr<osg::Geode> own = new osg::Geode(*geode, osg::CopyOp::DEEP_COPY_DRAWABLES);
        parent->replaceChild(geode.get(), own.get());
    }
}

} // namespace ductnet
