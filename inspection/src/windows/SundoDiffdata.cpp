/*
 * Rebuilds one overlay from another as three child groups: images, their labels and an optional
 * extra node. The groups are new for the copy, but the nodes hung beneath them are the source's
 * own, so a change to such a node shows in both overlays.
 */
#include "patrolcore/SundoDiffdata.h"

#include "patrolcore/ParaSet.h"

namespace {

osg::Group* container(const osg::Group* overlay, unsigned int i)
{
    // Null stands for a missing overlay, an index past the end or a child that is not a group;
    // deepcopy() treats it as empty.
    if (!overlay || i >= overlay->getNumChildren())
        return nullptr;
    return const_cast<osg::Node*>(overlay->getChild(i))->asGroup();
}

} // namespace

void SundoDiffdata::reset()
{
    diffitem.clear();
    bchange = false;
    diffgroup = nullptr;
}

void SundoDiffdata::deepcopy(const SundoDiffdata& source, int force)
{
    if (!source.diffgroup.valid())
        return;
    if (source.diffgroup == diffgroup && force != 1)
        return;
    diffitem = source.diffitem;
    bchange = source.bchange;

    osg::ref_ptr<osg::Group> overlay = new osg::Group;
    overlay->setName("diffImageOverlay");
    for (int i = 0; i < 3; ++i)
        overlay->addChild(new osg::Group);
    const ParaSet* para = ParaSet::Current();
    overlay->getChild(1)->setNodeMask(para && para->para.showLable ? 1 : 0);

    const osg::Group* images = container(source.diffgroup.get(), 0);
    const osg::Group* labels = container(source.diffgroup.get(), 1);
    const osg::Group* extra = container(source.diffgroup.get(), 2);
    const unsigned int n = images ? images->getNumChildren() : 0;
    for (unsigned int i = 0; i < n; ++i) {
        overlay->getChild(0)->asGroup()->addChild(const_cast<osg::Node*>(images->getChild(i)));
        // Labels pair with images by index: with 3 images and 5 labels, the last 2 labels are left
        // out.
        if (labels && i < labels->getNumChildren())
            overlay->getChild(1)->asGroup()->addChild(const_cast<osg::Node*>(labels->getChild(i)));
    }
    if (extra && extra->getNumChildren() == 1)
        overlay->getChild(2)->asGroup()->addChild(const_cast<osg::Node*>(extra->getChild(0)));
    diffgroup = overlay;
}
