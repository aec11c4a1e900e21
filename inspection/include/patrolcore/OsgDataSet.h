// Dataset 2: the register of what the inspection family shows in the 3D
// scene: the record behind each special point, area and polygon group, the
// group that draws each shown observation's anomalies, and four stores of
// pipeline scene nodes for the host. It keeps the groups alive while they
// are registered.
#pragma once

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/KoItems.h"
#include "patrolcore/KoRecords.h"

#include <osg/Group>
#include <osg/ref_ptr>

#include <map>
#include <vector>

// The earth layer has no feature annotation node yet; the pipeline stores
// hold plain scene nodes until it does.
using PipelineFeatureNode = osg::Node;
using FeatureNodeRef = osg::ref_ptr<PipelineFeatureNode>;
using GroupRef = osg::ref_ptr<osg::Group>;
using DiffKey = std::map<int, GroupRef>;  // one pair: observation id, its anomaly group
using DiffMap = std::map<DiffKey, Ko_StationItem>;

class PATROL_EXPORT OsgDataSet : public IDataset
{
public:
    using NodeLineStore = std::map<std::map<int, FeatureNodeRef>, std::vector<osg::Vec3d>>;
    using NodeStore = std::map<int, FeatureNodeRef>;

    void Destroy() override;
    KoDataType Type() override { return OsgDataSetType; }

    NodeLineStore& GetpipeLineNodeLine() { return pipeLineNodeLine; }
    void SetpipeLineNodeLine(NodeLineStore s) { pipeLineNodeLine = std::move(s); }
    NodeStore& GetpipeLineBufferRootNode() { return pipeLineBufferRootNode; }
    void SetpipeLineBufferRootNode(NodeStore s) { pipeLineBufferRootNode = std::move(s); }
    NodeLineStore& GetpipeLineNodeSation() { return pipeLineNodeStation; }
    void SetpipeLineNodeStation(NodeLineStore s) { pipeLineNodeStation = std::move(s); }
    NodeStore& GetpipeLineBufferNode() { return pipeLineBufferNode; }
    void SetpipeLineBufferNode(NodeStore s) { pipeLineBufferNode = std::move(s); }

    std::map<GroupRef, Special_Polygon>& getPipePolygons() { return pipePolygons; }
    std::map<GroupRef, Special_Point>& getPipePoints() { return pipePoints; }
    std::map<GroupRef, Special_Area>& getPipeAreas() { return pipeAreas; }
    // A group already registered keeps its first record.
    void addPipePolygons(GroupRef group, Special_Polygon record);
    void addPipePoints(GroupRef group, Special_Point record);
    void addPipeAreas(GroupRef group, Special_Area record);
    void removePipePolygons(GroupRef group);
    void removePipePoints(GroupRef group);
    void removePipeAreas(GroupRef group);
    // False (nothing added) for a group that is not registered.
    bool UpdataPipePolygon(GroupRef group, Special_Polygon record);
    bool UpdataPipePoint(GroupRef group, Special_Point record);
    bool UpdataPipeArea(GroupRef group, Special_Area record);

    DiffMap& getDiffMap() { return diffMap; }
    void setDiffMap(DiffMap& map) { diffMap = map; }
    void addDiffMap(DiffKey key, Ko_StationItem item);
    GroupRef Getdiffgroup(Ko_StationItem& item);
    // Replaces the anomaly group of a registered observation and tells the
    // scene host: "remove_diffimageStationfile_list" (old group),
    // "add_diffimageStationfile_list" and "UpdataDiffNum" (new group).
    void Setdiffgroup(Ko_StationItem& item, GroupRef group);

    NodeLineStore pipeLineNodeLine;
    NodeStore pipeLineBufferRootNode;
    NodeLineStore pipeLineNodeStation;
    NodeStore pipeLineBufferNode;

private:
    std::map<GroupRef, Special_Polygon> pipePolygons;
    std::map<GroupRef, Special_Point> pipePoints;
    std::map<GroupRef, Special_Area> pipeAreas;
    DiffMap diffMap;
};
