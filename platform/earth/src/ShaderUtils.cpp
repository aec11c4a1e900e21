/*
 * During the cull, wraps the node's subtree in a state set whose uniform holds the viewport's
 * width and height in whole pixels. Other visitors, and a cull without a viewport, just traverse.
 */
#include <earth/ShaderUtils.h>

#include <osg/StateSet>
#include <osg/Uniform>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>

namespace earth {

void InstallViewportSizeUniform::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    osgUtil::CullVisitor* cv = nv->asCullVisitor();
    const osg::Viewport* viewport = cv ? cv->getViewport() : nullptr;
    if (!viewport) {
        traverse(node, nv);
        return;
    }
    // one state set per size: two views culled in one frame keep their own
    const std::pair<int, int> size(static_cast<int>(viewport->width()), static_cast<int>(viewport->height()));
    osg::ref_ptr<osg::StateSet> ss;
    {
        // The lock covers the lookup and creation only; the subtree is traversed outside it, so
        // views culled in parallel do not wait for each other's traversal.
        std::lock_guard<std::mutex> lock(_mutex);
        osg::ref_ptr<osg::StateSet>& slot = _stateSets[size];
        if (!slot.valid()) {
            slot = new osg::StateSet();
            slot->addUniform(new osg::Uniform(uniformName(), osg::Vec2f(float(size.first), float(size.second))));
        }
        ss = slot;
    }
    cv->pushStateSet(ss.get());
    traverse(node, nv);
    cv->popStateSet();
}

} // namespace earth
