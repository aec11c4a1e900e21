/*
 * Replaces the node's normal cull step: it tests visibility and distance itself, shrinks the
 * subtree's textures when the eye is near, and then continues the traversal.
 */
#include "LODCullCallback.h"

#include <osg/Drawable>
#include <osg/Texture2D>
#include <osgUtil/CullVisitor>

namespace sightline {

void LODCullCallback::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    auto* cv = dynamic_cast<osgUtil::CullVisitor*>(nv);
    if (cv && cv->isCulled(*node))
        return;
    // The distance runs to the centre of the bounding sphere, without LOD scaling: a tile whose
    // edge is 300 units away but whose centre is 1200 away is left alone.
    if (cv && m_done != 1 && cv->getDistanceToEyePoint(node->getBound().center(), false) < 1000.0f) {
        textureVisitor visitor;
        node->accept(visitor);
        m_done = 1;
    }
    // Without this call neither a nested callback nor the node's children would be visited, and
    // the tile would not be drawn.
    traverse(node, nv);
}

void LODCullCallback::textureVisitor::apply(osg::Geode& geode)
{
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
        if (osg::StateSet* state = geode.getDrawable(i)->getStateSet())
            apply(state);
}

void LODCullCallback::textureVisitor::apply(osg::StateSet* stateSet)
{
    const osg::StateSet::TextureAttributeList& units = stateSet->getTextureAttributeList();
    for (unsigned unit = 0; unit < units.size(); ++unit) {
        auto* texture = dynamic_cast<osg::Texture2D*>(stateSet->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
        if (!texture || !texture->getImage())
            continue;
        osg::ref_ptr<osg::Image> image = texture->getImage();
        // A flat image keeps depth 1: a depth of 4 would ask for a volume,
        // which the image cannot scale to, and nothing would shrink.
        image->scaleImage(4, 4, 1);
        texture->setImage(image.get());
    }
}

} // namespace sightline
