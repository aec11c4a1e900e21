/*
 * Resolves a mouse event to a model: pickModel needs an osgViewer view and a group, drops
 * positions that insideViewport rejects, then searches the node path of each hit in turn.
 */
#include "ModelPick.h"

#include <globe/CModel.h>
#include <scenehub/CommandHandler.h>

#include <osg/Viewport>
#include <osgViewer/View>

namespace sightline {

namespace {

OBJManage::CModel* findModelInHit(const Scenehub::Picker::Hit& hit)
{
    // Goes from the leaf upwards, so the innermost of nested models wins.
    for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend(); ++it)
        if (auto* model = dynamic_cast<OBJManage::CModel*>(*it))
            return model;
    return nullptr;
}

bool insideViewport(osgViewer::View* view, float x, float y)
{
    if (const osg::Viewport* vp = view->getCamera()->getViewport())
        return x > 0 && x < vp->width() && y > 0 && y < vp->height();
    // A master camera without a viewport defers to the first slave's.
    if (view->getNumSlaves() == 0)
        return false;
    const osg::Viewport* vp = view->getSlave(0)._camera->getViewport();
    if (!vp || vp->width() <= 0)
        return false;
    // The window matrix maps -1..1 to pixels, and x is first scaled by height over width. In a
    // 1000 by 500 viewport at the origin, x = 1 becomes 0.5 and lands on pixel 750.
    const osg::Vec3d p = osg::Vec3d(x * vp->height() / vp->width(), y, 0) * vp->computeWindowMatrix();
    return p.x() > 0 && p.x() < vp->width() && p.y() > 0 && p.y() < vp->height();
}

} // namespace

OBJManage::CModel* pickModel(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Group* group)
{
    auto* view = dynamic_cast<osgViewer::View*>(aa.asView());
    if (!view || !group)
        return nullptr;
    const float x = ea.getX();
    const float y = ea.getY();
    if (!insideViewport(view, x, y))
        return nullptr;
    Scenehub::Picker picker(view, group, 0xffffffffu, 5.0f, Scenehub::Picker::LIMIT_ONE);
    Scenehub::Picker::Hits hits;
    if (!picker.pick(x, y, hits))
        return nullptr;
    for (const Scenehub::Picker::Hit& hit : hits)
        if (OBJManage::CModel* model = findModelInHit(hit))
            return model;
    return nullptr;
}

} // namespace sightline
