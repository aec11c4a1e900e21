/*
 * Gathers large model nodes around a point, then switches one shared yellow material on and off on
 * their state sets. gather() has to run before highlight(), which filters the stored list by
 * distance and height and never searches the scene, so a wider radius finds nothing new. Each
 * candidate keeps the material it replaced, and its lit flag makes a repeated light() or unlight()
 * do nothing. gather() and the destructor restore the materials first, because the saved ones are
 * lost with the list.
 */
#include "HeightControlCandidates.h"

#include <globe/CModel.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Group>
#include <osg/NodeVisitor>

namespace sightline {

namespace {

class Gatherer : public osg::NodeVisitor
{
public:
    Gatherer(const osg::Vec3d& centre, double radius)
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_centre(centre), m_radius(radius)
    {
    }
    void apply(osg::Node& node) override
    {
        if (dynamic_cast<OBJManage::CModel*>(&node)) {
            // The bound is in the coordinates of the node's parent and no matrix from above is
            // applied, so centre must be given in those same coordinates.
            const osg::BoundingSphere& bs = node.getBound();
            if (bs.valid() && bs.radius() > 8.0f) {
                const double d = (m_centre - osg::Vec3d(bs.center())).length();
                if (d < m_radius)
                    found.emplace_back(&node, d);
            }
        }
        traverse(node);
    }
    std::vector<std::pair<osg::Node*, double>> found;

private:
    osg::Vec3d m_centre;
    double m_radius;
};

} // namespace

HeightControlCandidates::HeightControlCandidates() = default;

HeightControlCandidates::~HeightControlCandidates()
{
    clearHighlights();
}

double HeightControlCandidates::modelHeight(osg::Node* model)
{
    osg::ComputeBoundsVisitor bounds;
    // Visiting the children leaves out the model's own matrix if it is a transform; with it, z
    // would follow the placement and not the model's height. A model without geometry has an
    // invalid box and counts as 0 tall.
    if (osg::Group* group = model->asGroup())
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            group->getChild(i)->accept(bounds);
    else
        model->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    return box.valid() ? box.zMax() - box.zMin() : 0.0;
}

void HeightControlCandidates::gather(osg::Node* buildings, const osg::Vec3d& centre, double radius)
{
    clearHighlights();
    m_candidates.clear();
    if (!buildings)
        return;
    Gatherer gatherer(centre, radius);
    buildings->accept(gatherer);
    for (const auto& f : gatherer.found) {
        Candidate c;
        c.node = f.first;
        c.distance = f.second;
        m_candidates.push_back(c);
    }
}

void HeightControlCandidates::light(Candidate& c)
{
    if (c.lit)
        return;
    if (!m_material.valid()) {
        m_material = new osg::Material;
        m_material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1, 1, 0, 1));
    }
    osg::StateSet* state = c.node->getOrCreateStateSet();
    // This must be read before setAttribute() below, which replaces the state set's material. It
    // finds just what this node holds itself, not a material inherited from a parent.
    const osg::StateSet::RefAttributePair* pair = state->getAttributePair(osg::StateAttribute::MATERIAL);
    c.previous = pair ? pair->first.get() : nullptr;
    c.previousValue = pair ? pair->second : 0;
    // OVERRIDE lets the yellow win over materials set further down in the model, unless those are
    // marked PROTECTED.
    state->setAttribute(m_material.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    c.lit = true;
}

void HeightControlCandidates::unlight(Candidate& c)
{
    if (!c.lit)
        return;
    osg::StateSet* state = c.node->getOrCreateStateSet();
    // Without an own material before, the entry is removed, so that the node inherits from its
    // parents again.
    if (c.previous.valid())
        state->setAttribute(c.previous.get(), c.previousValue);
    else
        state->removeAttribute(osg::StateAttribute::MATERIAL);
    c.previous = nullptr;
    c.lit = false;
}

void HeightControlCandidates::highlight(double radius, double height)
{
    for (Candidate& c : m_candidates) {
        if (c.distance <= radius && modelHeight(c.node.get()) >= height)
            light(c);
        else
            unlight(c);
    }
}

void HeightControlCandidates::clearHighlights()
{
    for (Candidate& c : m_candidates)
        unlight(c);
}

bool HeightControlCandidates::isHighlighted(const osg::Node* node) const
{
    for (const Candidate& c : m_candidates)
        if (c.node.get() == node)
            return c.lit;
    return false;
}

} // namespace sightline
