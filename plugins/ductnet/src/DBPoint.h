// The base of the point features of a utility (wells, fittings, valves):
// one object per feature of one pipe kind (say the tees of the drainage
// net), holding that feature's records and building a node per record, for
// the whole feature or for the records strictly inside a tile extent.
//
// Feature classes register under their pipe kind's key with
// DBPointCreator<T>("key"); the link step of CXPipeLineCtrl::setUp attaches
// them with DBPipe::addPointKind, which gives them the pipe kind.
//
// Threads: tiles are built on the pager's threads; the records are filled
// once under the feature's mutex and read from a copy.
#pragma once

#include "CPPoint.h"

#include <earth/GeoData.h>

#include <osg/Group>
#include <osg/Referenced>
#include <osg/Vec3d>
#include <osg/Vec4d>

#include <list>
#include <mutex>
#include <string>
#include <vector>

class DBPipe;
class DBPoint;

class PointVisitor : public osg::Referenced
{
public:
    virtual void apply(DBPoint* point) = 0;
};

// Copies of the records of a feature strictly inside an extent (the
// extent's own coordinates, no transformation), in list order.
class extentPointVisitor : public PointVisitor
{
public:
    explicit extentPointVisitor(const earth::GeoExtent& extent) : m_extent(extent) {}
    void apply(DBPoint* point) override;
    std::list<CPPoint>& records() { return m_records; }

private:
    earth::GeoExtent m_extent;
    std::list<CPPoint> m_records;
};

class DBPoint : public osg::Referenced
{
public:
    DBPoint(const std::string& title, bool facility) : m_title(title), m_well(facility) {}

    // One node per record that createFeatureNode builds, carrying a pooled
    // copy of the record; never null (an empty group without records). The
    // whole-feature form names each node with the record's GID.
    virtual osg::Group* createNode();
    // Appends the rows of the kind's point table; false when the
    // configuration, the database or the query failed.
    virtual bool loadPoints(std::list<CPPoint>& /*records*/) { return false; }
    // The feature's records, filled on first use (retried while empty).
    virtual std::list<CPPoint>& getPoints() { return m_records; }
    // The node of one record, or null to skip it.
    virtual osg::Node* createFeatureNode(CPPoint& /*record*/) { return nullptr; }
    virtual osg::Group* createNode(earth::GeoExtent extent);
    virtual void accept(PointVisitor& visitor) { visitor.apply(this); }
    virtual std::string& getTitle() { return m_title; }
    // Facilities (wells, valves, ...) against fittings (tees, crosses, bends).
    virtual bool& isFacility() { return m_well; }
    bool& isWell() { return m_well; }
    // Well lids and chambers shown or hidden; nothing for other kinds.
    virtual void setLidVisible(bool) {}
    virtual void setLipVisible(bool) {}
    virtual void setPipe(DBPipe* pipe) { m_pipe = pipe; }
    // X and Y of the record; z the hub's ground height there less the depth.
    virtual osg::Vec3d getPosition(CPPoint& record);
    virtual osg::Vec4d& getColor() { return m_color; }
    DBPipe* getPipe() const { return m_pipe; }

    // A copy of getPoints' records, taken under the feature's mutex.
    std::list<CPPoint> recordsCopy();
    // Copies of those records that `keep` accepts, in order, taken under the
    // feature's mutex (the others are not copied).
    template <class Keep> std::list<CPPoint> recordsWhere(Keep keep)
    {
        std::lock_guard<std::mutex> lock(m_recordsMutex);
        std::list<CPPoint> kept;
        for (const CPPoint& r : getPoints())
            if (keep(r))
                kept.push_back(r);
        return kept;
    }
    // Copies of the records strictly inside the extent, in order: read
    // through an index of the records by x (made once), so that a tile
    // walks the records of its own column only.
    std::list<CPPoint> recordsInside(const earth::GeoExtent& extent);
    // The same records in place, not copied (a feature's records, once
    // filled, do not change).
    std::vector<const CPPoint*> pointersInside(const earth::GeoExtent& extent);

protected:
    ~DBPoint() override = default;

    osg::Vec4d m_color;
    std::list<CPPoint> m_records;
    std::string m_title;
    bool m_well = false;
    DBPipe* m_pipe = nullptr;
    std::mutex m_recordsMutex;

private:
    osg::Group* buildNodes(const std::vector<const CPPoint*>& records, bool named);

    // The records in list order, and their positions in it sorted by x.
    std::vector<const CPPoint*> m_inOrder;
    std::vector<unsigned> m_byX;
};
