/*
 * Converts inspection records to and from database rows and answers spatial and parent or child
 * queries about them. Reading fills fields from a row of strings, and writing adds tagged text
 * columns; derived types call their base first so that the shared columns come along. Lookups go
 * through the current PipelineDataSet, with an integer code choosing the kind of node. The station
 * queries gather candidates, transform their coordinates to the station's projection and keep
 * those that fall inside an observation's dsm or dom.
 */
#include "patrolcore/KoRecords.h"

#include "patrolcore/InspectionServices.h"
#include "patrolcore/KoGeometry.h"
#include "patrolcore/KoItems.h"

#include <earth/SpatialReference.h>

#include <algorithm>
#include <cmath>

namespace {

void putNum(WriteRecord& w, const char* column, const std::string& text)
{
    w.insert({column, {mysqlhelper::Ko_MySQL::FT_NUM, text}});
}

void putStr(WriteRecord& w, const char* column, const std::string& text)
{
    w.insert({column, {mysqlhelper::Ko_MySQL::FT_STR, text}});
}

} // namespace

// An empty column leaves a number at 0 and the coordinate at the origin, because the text parsers
// fall back to zero.
void Ko_BasicNode::init_from_sqldata(RowMap& row)
{
    fid = StringToInt(row["fid"]);
    id = StringToInt(row["id"]);
    name = row["name"];
    coor = StringToVec3d(row["coor"]);
    kmzstr = row["kmzstr"];
}

// The id is read from a row but not put in the record, so whoever writes the row has to handle the
// key. coor keeps 10 significant digits: 121.123456789 is stored as 121.1234568.
void Ko_BasicNode::evalute_record(WriteRecord& w)
{
    putNum(w, "fid", IntToString(fid));
    putStr(w, "name", name);
    putStr(w, "coor", Vec3dToString(coor));
    putStr(w, "kmzstr", kmzstr);
}

void Ko_BasicNode::clear()
{
    if (type == 1)
        ptrl::NotifyNodeClose(1, *this, 1);
}

// The parent is the node of kind code whose id equals this fid. Without a data set or a
// connection, parent is left untouched.
bool Ko_BasicNode::GetParent(int code, Ko_BasicNode& parent)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()))
        return false;
    return db->QueryNode("where id=" + IntToString(fid), code, parent);
}

double Ko_BasicNode::GetLineDis()
{
    return comput_BufferDis(GetKmzData());
}

double Ko_BasicNode::comput_BufferDis(std::vector<osg::Vec3d> polyline)
{
    return PointToPolylineDistance(std::move(polyline), coor.x(), coor.y(), 1);
}

// Both points go in as y, then x. A failed calculation gives -99999999, which compares as nearer
// than any real distance, so test for it before comparing with a radius.
double Ko_BasicNode::comput_BufferDis(osg::Vec3d point)
{
    double d = 0;
    if (!GreatCircleDistance(point.y(), point.x(), coor.y(), coor.x(), d))
        return -99999999;
    return d;
}

void Ko_StationBase::init_from_sqldata(RowMap& row)
{
    Ko_BasicNode::init_from_sqldata(row);
    projection = row["projection"];
}

void Ko_StationBase::evalute_record(WriteRecord& w)
{
    Ko_BasicNode::evalute_record(w);
    putStr(w, "projection", projection);
}

void Special_Point::init_from_sqldata(RowMap& row)
{
    Ko_BasicNode::init_from_sqldata(row);
    attri = row["attri"];
}

void Special_Point::evalute_record(WriteRecord& w)
{
    Ko_BasicNode::evalute_record(w);
    putStr(w, "attri", attri);
}

void Special_Point::clear()
{
    ptrl::NotifyNodeClose(16, *this, 1);
}

void Ko_malfunction::init_from_sqldata(RowMap& row)
{
    Ko_BasicNode::init_from_sqldata(row);
    attri = row["attri"];
}

void Ko_malfunction::evalute_record(WriteRecord& w)
{
    Ko_BasicNode::evalute_record(w);
    putStr(w, "attri", attri);
}

void Special_Area::init_from_sqldata(RowMap& row)
{
    Ko_BasicNode::init_from_sqldata(row);
    polygon = StringToPolyline(row["polygon"]);
    fillcolor = StringToVec3f(row["fillcolor"]);
    bordercolor = StringToVec3f(row["bordercolor"]);
    borderwith = StringToInt(row["borderwith"]);
    fillopacity = StringToFloat(row["fillopacity"]);
    attri = row["attri"];
}

void Special_Area::evalute_record(WriteRecord& w)
{
    Ko_BasicNode::evalute_record(w);
    // The outline is written with 16 significant digits, against 10 for coor, and starts with its
    // point count.
    putStr(w, "polygon", PolylineToString(polygon));
    putStr(w, "fillcolor", Vec3fToString(fillcolor));
    putStr(w, "bordercolor", Vec3fToString(bordercolor));
    putNum(w, "borderwith", IntToString(borderwith));
    putNum(w, "fillopacity", FloatToString(fillopacity));
    putStr(w, "attri", attri);
}

void Special_Area::clear()
{
    ptrl::NotifyNodeClose(17, *this, 1);
}

// Works on a copy that is closed with its first point; z is ignored and fabs makes the winding
// direction irrelevant. For the square (0,0) (1,0) (1,1) (0,1) the terms are 0, 0, 1 and 1, so the
// area is 2 / 2 = 1. An outline that already repeats its first point gives the same area.
static double shoelace(std::vector<osg::Vec3d> p)
{
    const size_t n = p.size();
    if (n < 3)
        return 0;
    p.push_back(p.front());
    double sum = p[0].y() * (p[n - 1].x() - p[1].x());
    for (size_t j = 1; j < n; ++j)
        sum += p[j].y() * (p[j - 1].x() - p[j + 1].x());
    return std::fabs(sum) / 2;
}

// Treats the outline as geographic and measures it in the given projection, on a copy so that the
// stored polygon keeps its coordinates.
double Special_Area::GetArea(std::string projection) const
{
    if (projection.empty() || polygon.size() < 3)
        return 0;
    const earth::SpatialReference* srs = earth::SpatialReference::get(projection, "");
    std::vector<osg::Vec3d> p = polygon;
    if (srs && srs->getGeographicSRS()) {
        for (osg::Vec3d& v : p) {
            osg::Vec3d out;
            v = srs->getGeographicSRS()->transform(v, srs, out) ? out : osg::Vec3d();
        }
    } else {
        // With all vertices at the origin the sum is 0, so an unknown projection yields area 0.
        for (osg::Vec3d& v : p)
            v = osg::Vec3d();
    }
    return shoelace(p);
}

double Special_Area::GetArea() const
{
    return shoelace(polygon);
}

// Measures from the outline, where the base type measures from the single point coor.
double Special_Area::comput_BufferDis(std::vector<osg::Vec3d> polyline)
{
    return OutlineToPolylineDistance(std::move(polyline), polygon, 1);
}

double Special_Area::comput_BufferDis(osg::Vec3d point)
{
    return PointToPolygonDistance(point, polygon, 1);
}

void Special_Polygon::init_from_sqldata(RowMap& row)
{
    Special_Area::init_from_sqldata(row);
    m_level = StringToInt(row["m_level"]);
}

void Special_Polygon::evalute_record(WriteRecord& w)
{
    Special_Area::evalute_record(w);
    putNum(w, "m_level", IntToString(m_level));
}

// The label and outline are emptied before the notification, so its receiver sees the node without
// them.
void Special_Polygon::clear()
{
    attri.clear();
    polygon.clear();
    ptrl::NotifyNodeClose(4, *this, 1);
}

void Ko_Proj::init_from_sqldata(RowMap& row)
{
    id = StringToInt(row["id"]);
    name = row["name"];
    dirpath = row["dirpath"];
}

void Ko_Proj::evalute_record(WriteRecord& w)
{
    putStr(w, "name", name);
    putStr(w, "dirpath", dirpath);
}

// ---- observations of a station

bool Ko_StationBase::GetItems(std::vector<Ko_StationItem>& items)
{
    return GetChildren(7, items);
}

bool Ko_StationBase::GetItem(Ko_Time date, Ko_StationItem& item)
{
    PipelineDataSet* db = PipelineDataSet::Current();
    if (!db || !db->GetConncetDBState(PipelineDataSet::QuietHere()))
        return false;
    // The date is compared as text, so obdata must be stored exactly as Ko_Time::ToString writes
    // it, for example 2021 3 5 without leading zeros.
    return db->QueryNode("where fid=" + IntToString(id) + " and obdata='" + Ko_Time::ToString(date) + "'", 7, item);
}

void Ko_StationBase::SortStations(std::vector<Ko_StationItem>& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const Ko_StationItem& a, const Ko_StationItem& b) { return a.obdata < b.obdata; });
}

// Finds the observation just before the given date, which must itself be present. With dates 1, 5
// and 9 March, asking for the 9th gives the 5th, while the 1st or the 6th gives false and leaves
// item alone.
bool Ko_StationBase::GetPreItem(Ko_Time date, Ko_StationItem& item)
{
    std::vector<Ko_StationItem> list;
    if (!GetItems(list))
        return false;
    SortStations(list);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].obdata == date) {
            // The search stops at the first entry with this date, so the one before it is strictly
            // earlier even when dates repeat.
            if (i == 0)
                return false;
            item = list[i - 1];
            return true;
        }
    return false;
}

// Tests just the coordinate of each candidate, not its outline, and keeps the candidate with its
// original coordinates. Without a usable projection the result is empty.
template <typename T>
static std::vector<T> containedIn(const Ko_Station& s, Ko_StationItem& item, std::vector<T> candidates)
{
    std::vector<T> kept;
    const earth::SpatialReference* srs = s.projection.empty() ? nullptr : earth::SpatialReference::get(s.projection, "");
    if (!srs || !srs->getGeographicSRS())
        return kept;
    for (T& c : candidates) {
        osg::Vec3d p;
        if (!srs->getGeographicSRS()->transform(c.GetCoor(), srs, p))
            continue;
        if (item.dsm.contain(p.x(), p.y()) || item.dom.contain(p.x(), p.y()))
            kept.push_back(c);
    }
    return kept;
}

// Climbs two levels, to the parent of kind 3 and then its parent of kind 2, and takes the kind 4
// children found there. A missing level ends the search with an empty list.
std::vector<Special_Polygon> Ko_Station::GetContainPolygons(Ko_StationItem& item)
{
    Ko_BasicNode site, management;
    std::vector<Special_Polygon> candidates;
    if (!GetParent(3, site) || !site.GetParent(2, management))
        return {};
    management.GetChildren(4, candidates);
    return containedIn(*this, item, candidates);
}

std::vector<Special_Area> Ko_Station::GetContainAreas(Ko_StationItem& item)
{
    std::vector<Special_Area> candidates;
    // Without a current data set candidates stays empty, and so does the result.
    if (PipelineDataSet* db = PipelineDataSet::Current())
        db->QueryNodes("", 17, candidates);
    return containedIn(*this, item, candidates);
}

std::vector<Special_Point> Ko_Station::GetContainPoints(Ko_StationItem& item)
{
    std::vector<Special_Point> candidates;
    if (PipelineDataSet* db = PipelineDataSet::Current())
        db->QueryNodes("", 16, candidates);
    return containedIn(*this, item, candidates);
}
