/*
 * Finds the scene groups and writes the render mode into a group's state set. A group given to
 * useGroups takes precedence over the viewer's, each of the two on its own.
 */
#include "weatherscene.h"

#include <globe/CXViewer.h>

#include <osg/StateSet>
#include <osg/Uniform>

namespace weatherfx {
namespace {
osg::ref_ptr<osg::Group> g_root;
osg::ref_ptr<osg::Group> g_pointClouds;
} // namespace

osg::Group* sceneRoot()
{
    if (g_root)
        return g_root.get();
    return g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
}

osg::Group* pointCloudGroup()
{
    if (g_pointClouds)
        return g_pointClouds.get();
    return g_pCXviewer ? g_pCXviewer->getLiDAR() : nullptr;
}

void useGroups(osg::Group* root, osg::Group* pointClouds)
{
    g_root = root;
    g_pointClouds = pointClouds;
}

void setDrawMode(osg::Group* pointClouds, float mode)
{
    if (!pointClouds)
        return;
    osg::StateSet* state = pointClouds->getOrCreateStateSet();
    if (osg::Uniform* uniform = state->getUniform(kDrawModeUniform)) {
        // DYNAMIC tells OSG that the value may change between frames, so a threaded viewer
        // finishes drawing with it before the next update.
        uniform->setDataVariance(osg::Object::DYNAMIC);
        uniform->set(mode);
        return;
    }
    state->addUniform(new osg::Uniform(kDrawModeUniform, mode), osg::StateAttribute::ON);
}

} // namespace weatherfx
