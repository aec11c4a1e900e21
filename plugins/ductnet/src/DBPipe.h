// One utility kind of pipe (drainage, water, gas, ...): its line records,
// loaded once from its ZNWK_<code>Line table joined twice with its
// ZNWK_<code>Point table, and the scene nodes made of them: a lofted tube
// (round section "300") or a box (rectangular section "400X200") per segment,
// buried at ground height minus depth, for the whole kind or one tile.
//
// Threads: tiles are built on the pager's threads while the layer and flow
// handlers run in the frame loop. The record load runs once per kind
// (std::call_once; a kind whose database or query failed stays empty and is
// not asked again); the tile lists are guarded by the kind's mutex.
#pragma once

#include "CPPipeLine.h"
#include "DBPoint.h"
#include "PipeTileLines.h"

#include <lofting/Curve.h>

#include <earth/GeoData.h>

#include <osg/Group>
#include <osg/Matrixd>
#include <osg/Vec4ub>
#include <osg/observer_ptr>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class PipeVisitor;
class QSqlDatabase;

class DBPipe : public osg::Referenced
{
public:
    DBPipe(const std::string& code, const std::string& title, const osg::Vec4ub& color);

    virtual osg::Vec4ub getColor() { return m_color; }
    virtual std::string getTitle() { return m_title; }
    // The whole kind, built once.
    virtual osg::Node* createNode();
    virtual osg::Group* getLineGroup() { return m_lineGroup.get(); }
    virtual void accept(PipeVisitor& visitor);
    // Appends the kind's records; false when the database or the query
    // failed. The base runs the kind's join on the configured database.
    virtual bool loadLines(std::list<CPPipeLine>& records);
    // The records, loaded on first use (once per kind). Built tiles refer to
    // them: change the list only while no tile of the kind is alive.
    virtual std::list<CPPipeLine>& getLines();
    // The records that start (end) at a survey point number, in record
    // order: an index of getLines' records, made once when first asked.
    const std::vector<const CPPipeLine*>& linesStartingAt(const std::string& pointNo);
    const std::vector<const CPPipeLine*>& linesEndingAt(const std::string& pointNo);
    // The records whose end-point rectangle meets the extent (edges count;
    // a record with an end that is not a number meets none),
    // in record order: read through an index of the records by their
    // smallest x, so that a tile walks the records of its own column only.
    std::vector<const CPPipeLine*> linesMeeting(const earth::GeoExtent& extent);
    // A record's end-point rectangle and its position in the records.
    struct LineBox
    {
        double minX, maxX, minY, maxY;
        unsigned index;
    };
    virtual osg::Node* createLineNode(const CPPipeLine& record);
    // The kind's node for one tile, in the tile's planar frame; with a
    // placing, its merged segments placed by it already (PipeTileLines.h).
    // It is held when it is returned: the kind's tile lists name it before
    // any parent holds it, and a frame-loop walk of them (a layer switched,
    // the flow shown) would otherwise free it the moment its own short hold
    // ends.
    virtual osg::ref_ptr<osg::Node> createNode(earth::GeoExtent extent);
    osg::ref_ptr<osg::Node> createNode(earth::GeoExtent extent, const ductnet::SegmentPlacing& placing);
    virtual osg::Node* createTube(osg::Vec3d start, osg::Vec3d end, osg::ref_ptr<osgModeling::Curve> shape);
    virtual osg::Node* createSegment(const CPPipeLine& record, osg::Matrixd& localToWorld);
    // A segment's local-to-world matrix and length (createSegment's frame);
    // false when it is degenerate.
    bool segmentFrame(const CPPipeLine& record, osg::Matrixd& localToWorld, double& length);
    // The records' segments added to a tile's line group: their named
    // transforms (drawing nothing) and, per square kilometre, one geometry
    // per look (PipeTileLines.h). The records must be the kind's own
    // (getLines'): the tile refers to them.
    void addMergedLines(const std::vector<const CPPipeLine*>& records, osg::Group& lines,
                        const ductnet::SegmentPlacing& placing = ductnet::SegmentPlacing());
    // The line holders of the tiles built; walk and prune them under
    // tileMutex().
    virtual std::list<osg::observer_ptr<osg::Group>>& getTileLineGroups() { return m_tileLineGroups; }
    virtual void addPointKind(osg::ref_ptr<DBPoint> kind);
    virtual DBPoint* findPointKind(std::string title);
    virtual void setPipeVisible(bool visible);
    virtual void setPipeLidVisible(bool visible);
    virtual void setPipeLipVisible(bool visible);
    virtual double getStartHeight(const CPPipeLine& record);
    virtual double getEndHeight(const CPPipeLine& record);

    std::string getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getCode() const { return m_code; }
    std::mutex& tileMutex() { return m_tileMutex; }
    // True once a load was tried and failed.
    bool loadFailed() const { return m_loadFailed; }

    // The join of a kind (its two-letter code in every table name).
    static std::string joinQuery(const std::string& code);
    // Reads every row of a finished query into records of this kind.
    void readRows(class QSqlQuery& query, std::list<CPPipeLine>& records);

protected:
    ~DBPipe() override;
    osg::Vec4 colorF() const;

    std::string m_name, m_code, m_title;
    bool m_visible = true;
    osg::Vec4ub m_color;
    std::list<CPPipeLine> m_records;
    osg::ref_ptr<osg::Group> m_root, m_lineGroup, m_pointGroup, m_plainPointGroup, m_wellGroup;
    std::list<osg::ref_ptr<DBPoint>> m_pointKinds;
    std::list<osg::observer_ptr<osg::Group>> m_tileLineGroups, m_tileRoots;

private:
    using LineIndex = std::unordered_map<std::string, std::vector<const CPPipeLine*>>;
    const std::vector<const CPPipeLine*>& indexed(const LineIndex& index, const std::string& pointNo);

    std::once_flag m_loadOnce, m_indexOnce;
    LineIndex m_byStart, m_byEnd;
    // linesMeeting's index: the records in order, the rectangles of those
    // with numeric x sorted by their smallest x, the widest x span, and the
    // others (checked at every query). The rectangles are kept beside their
    // positions so that a tile's walk reads one array, not the records.
    std::mutex m_extentMutex;
    std::vector<const CPPipeLine*> m_lineOrder;
    std::vector<LineBox> m_byMinX, m_unsorted;
    double m_widest = 0;
    bool m_loadFailed = false;
    std::mutex m_tileMutex, m_rootMutex;
    // The kinds' lids and chambers are shared by every tile: their state is
    // changed under this lock, and only when it changes, so that tiles
    // built on loader threads leave the shared nodes alone.
    std::mutex m_partMutex;
    bool m_lidShown = true, m_lipShown = true;

    // What the tubes of one diameter have in common: the cross-section (read
    // once), and the arrays that come out the same for every length
    // (normals, texture coordinates, strips, the colour), shared by the
    // tubes so that a tile does not hold a copy of each per segment.
    struct TubeLook;
    TubeLook* tubeLook(float radius);
    const TubeLook* lookOf(const osgModeling::Curve* shape);
    std::mutex m_lookMutex;
    // by the radius's bits: a radius read as NaN is a key of its own
    std::map<std::uint32_t, std::shared_ptr<TubeLook>> m_tubeLooks;
};
