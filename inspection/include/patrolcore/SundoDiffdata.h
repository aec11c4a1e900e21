// The anomaly state of one observation as the anomaly table shows it and the
// undo steps keep it: the observation with its patch list, whether the list
// changed since it was opened or saved, and the observation's overlay group
// in the scene. The group holds three container groups: 0 the patch images,
// 1 their labels, 2 at most one extra node; the leaves are the scene's.
#pragma once

#include "patrolcore/KoItems.h"
#include "patrolcore/PatrolExport.h"

#include <osg/Group>
#include <osg/ref_ptr>

struct PATROL_EXPORT SundoDiffdata
{
    Ko_StationItem diffitem;
    bool bchange = false;
    osg::ref_ptr<osg::Group> diffgroup;  // shared by plain copies

    // Drops the observation's data (id and fid -1), unchanged, no group.
    void reset();
    // Takes the source's observation and flag and a new overlay group named
    // "diffImageOverlay" whose containers are new and whose leaves are the
    // source's, so that later changes of the source's containers leave this
    // copy as it is. Nothing happens when the source has no group, or has
    // this snapshot's group and force is not 1. Missing source containers
    // give empty ones. Container 1 is shown as the parameters' label switch.
    void deepcopy(const SundoDiffdata& source, int force);
};
