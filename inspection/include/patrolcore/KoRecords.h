// The records of the inspection database's tree nodes: pipelines,
// management units, sites and survey areas (Ko_BasicNode), stations,
// special objects, malfunctions and the project record. Plain values; each
// fills itself from a result row and adds its columns to a write record.
#pragma once

#include "patrolcore/KoMySQL.h"
#include "patrolcore/KoText.h"
#include "patrolcore/PatrolExport.h"
#include "patrolcore/PipelineDataSet.h"

#include <osg/Vec3d>
#include <osg/Vec3f>

#include <string>
#include <vector>

class Ko_StationItem;
class Special_Point;
class Special_Area;
class Special_Polygon;

class PATROL_EXPORT Ko_BasicNode
{
public:
    int id = -1;
    int fid = -1;
    std::string name;
    osg::Vec3d coor;
    int type = -1;       // table code of the row it was read from
    std::string kmzstr;  // the node's KML or KMZ file

    Ko_BasicNode() = default;
    explicit Ko_BasicNode(std::string n) : name(std::move(n)) {}
    Ko_BasicNode(std::string n, osg::Vec3d c) : name(std::move(n)), coor(c) {}

    void init_from_sqldata(RowMap& row);
    void evalute_record(WriteRecord& record);
    // A pipeline (type 1) asks the window to close its KML.
    void clear();

    std::string GetName() const { return name; }
    void SetName(std::string n) { name = std::move(n); }
    osg::Vec3d GetCoor() const { return coor; }
    void SetCoor(osg::Vec3d c) { coor = c; }

    // The node's pipeline polyline (geographic, in file order, every point
    // kept): its own KML/KMZ, else the first pipeline's; empty when none.
    std::vector<osg::Vec3d> GetKmzData();
    double GetLineDis();
    double comput_BufferDis(std::vector<osg::Vec3d> polyline);
    double comput_BufferDis(osg::Vec3d point);

    bool GetParent(int code, Ko_BasicNode& parent);
    template <typename T>
    bool GetChildren(int code, std::vector<T>& children)
    {
        PipelineDataSet* db = PipelineDataSet::Current();
        if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()))
            return false;
        return db->QueryNodes("where fid=" + IntToString(id), code, children);
    }
};

// What the long-pipeline and the oilfield stations share: a projection and
// their observations (table stationitem).
class PATROL_EXPORT Ko_StationBase : public Ko_BasicNode
{
public:
    std::string projection;

    using Ko_BasicNode::Ko_BasicNode;
    void init_from_sqldata(RowMap& row);
    void evalute_record(WriteRecord& record);
    void clear() { projection.clear(); }

    bool GetItems(std::vector<Ko_StationItem>& items);
    bool GetItem(Ko_Time date, Ko_StationItem& item);
    bool GetPreItem(Ko_Time date, Ko_StationItem& item);
    static void SortStations(std::vector<Ko_StationItem>& items);
    // Fills the newer observation's dZ grid from the two surface models;
    // false (nothing of `target` changed) when a model cannot be read or the
    // two do not overlap.
    static bool Fun_ComputDiff(Ko_StationItem& base, Ko_StationItem& target, int& progress);
};

class PATROL_EXPORT Ko_Station : public Ko_StationBase
{
public:
    using Ko_StationBase::Ko_StationBase;
    std::vector<Special_Polygon> GetContainPolygons(Ko_StationItem& item);
    std::vector<Special_Area> GetContainAreas(Ko_StationItem& item);
    std::vector<Special_Point> GetContainPoints(Ko_StationItem& item);
};

class PATROL_EXPORT Ko_OilStation : public Ko_StationBase
{
public:
    using Ko_StationBase::Ko_StationBase;
};

class PATROL_EXPORT Special_Point : public Ko_BasicNode
{
public:
    std::string attri;

    using Ko_BasicNode::Ko_BasicNode;
    void init_from_sqldata(RowMap& row);
    void evalute_record(WriteRecord& record);
    void clear();
};

class PATROL_EXPORT Ko_malfunction : public Ko_BasicNode
{
public:
    std::string attri;

    using Ko_BasicNode::Ko_BasicNode;
    void init_from_sqldata(RowMap& row);
    void evalute_record(WriteRecord& record);
    void clear() {}
};

class PATROL_EXPORT Special_Area : public Ko_BasicNode
{
public:
    std::vector<osg::Vec3d> polygon;
    osg::Vec3f fillcolor;
    osg::Vec3f bordercolor;
    int borderwith = 0;
    float fillopacity = 0;
    std::string attri;

    using Ko_BasicNode::Ko_BasicNode;
    void init_from_sqldata(RowMap& row);
    void evalute_record(WriteRecord& record);
    void clear();

    double GetArea(std::string projection) const;
    double GetArea() const;
    double comput_BufferDis(std::vector<osg::Vec3d> polyline);
    double comput_BufferDis(osg::Vec3d point);
};

class PATROL_EXPORT Special_Polygon : public Special_Area
{
public:
    int m_level = 0;

    using Special_Area::Special_Area;
    void init_from_sqldata(RowMap& row);
    void evalute_record(WriteRecord& record);
    void clear();
};

class PATROL_EXPORT Ko_Proj
{
public:
    int id = -1;
    int type = 0;
    std::string name;
    std::string dirpath;

    Ko_Proj() = default;
    explicit Ko_Proj(std::string folder) : dirpath(std::move(folder)) {}
    void init_from_sqldata(RowMap& row);
    void evalute_record(WriteRecord& record);
};
