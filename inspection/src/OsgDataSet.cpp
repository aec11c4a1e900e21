/*
 * Keeps the records that belong to scene groups, in one map per record kind keyed by the group,
 * and a map from station-and-group pairs to station items. Moving a station to another group
 * replaces its map entry and posts scene events about the change.
 */
#include "patrolcore/OsgDataSet.h"

#include "patrolcore/InspectionServices.h"

namespace {

template <typename R>
void removeGroup(std::map<GroupRef, R>& m, const GroupRef& g)
{
    // Searches by the raw group pointer and returns straight after the erase, which invalidates
    // the iterator.
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it->first.get() == g.get()) {
            m.erase(it);
            return;
        }
}

template <typename R>
bool updateGroup(std::map<GroupRef, R>& m, const GroupRef& g, R record)
{
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it->first.get() == g.get()) {
            // Erased and inserted anew, so the record is replaced; an unknown group adds nothing
            // and gives false.
            m.erase(it);
            m.insert({g, std::move(record)});
            return true;
        }
    return false;
}

} // namespace

// insert keeps an existing record for the same group; replacing one takes the Updata methods.
void OsgDataSet::addPipePolygons(GroupRef g, Special_Polygon r) { pipePolygons.insert({g, std::move(r)}); }
void OsgDataSet::addPipePoints(GroupRef g, Special_Point r) { pipePoints.insert({g, std::move(r)}); }
void OsgDataSet::addPipeAreas(GroupRef g, Special_Area r) { pipeAreas.insert({g, std::move(r)}); }
void OsgDataSet::removePipePolygons(GroupRef g) { removeGroup(pipePolygons, g); }
void OsgDataSet::removePipePoints(GroupRef g) { removeGroup(pipePoints, g); }
void OsgDataSet::removePipeAreas(GroupRef g) { removeGroup(pipeAreas, g); }
bool OsgDataSet::UpdataPipePolygon(GroupRef g, Special_Polygon r) { return updateGroup(pipePolygons, g, std::move(r)); }
bool OsgDataSet::UpdataPipePoint(GroupRef g, Special_Point r) { return updateGroup(pipePoints, g, std::move(r)); }
bool OsgDataSet::UpdataPipeArea(GroupRef g, Special_Area r) { return updateGroup(pipeAreas, g, std::move(r)); }

void OsgDataSet::addDiffMap(DiffKey key, Ko_StationItem item)
{
    diffMap.insert({std::move(key), std::move(item)});
}

// Gives the group of the first pair with this id, or an empty reference.
GroupRef OsgDataSet::Getdiffgroup(Ko_StationItem& item)
{
    for (const auto& entry : diffMap)
        for (const auto& pair : entry.first)
            if (pair.first == item.id)
                return pair.second;
    return GroupRef();
}

void OsgDataSet::Setdiffgroup(Ko_StationItem& item, GroupRef group)
{
    for (auto it = diffMap.begin(); it != diffMap.end(); ++it) {
        if (it->first.empty())
            continue;
        // Just the first pair of a key is compared here, while Getdiffgroup looks at each pair.
        const auto& pair = *it->first.begin();
        if (pair.first != item.id || pair.second.get() == group.get())
            continue;
        // Copied because pair refers into the entry that the erase destroys.
        GroupRef old = pair.second;
        diffMap.erase(it);
        ptrl::PostSceneEvent("remove_diffimageStationfile_list", "", old.get());
        ptrl::PostSceneEvent("add_diffimageStationfile_list", "", group.get());
        ptrl::PostSceneEvent("UpdataDiffNum", "", group.get());
        addDiffMap(DiffKey{{item.id, group}}, item);
        // The iterator is invalid after the erase, so the loop must not go on.
        return;
    }
}

void OsgDataSet::Destroy()
{
    pipePolygons.clear();
    pipePoints.clear();
    pipeAreas.clear();
    diffMap.clear();
    pipeLineBufferRootNode.clear();
    pipeLineNodeStation.clear();
    pipeLineNodeLine.clear();
    pipeLineBufferNode.clear();
}
