// The point kinds of the fifteen utilities: where a kind's points are stored
// (ZNWK_<code>Point) and how a feature takes its own rows out of them. The
// rows of a kind are read once (read again while the table gave none) and
// split by title as they are read: a feature shares the list of the rows
// whose "测点性质" or "附属设施" is its title with the kind and the other
// features of that title, so each row is held once (twice for a row whose
// two titles are both features' titles). Only rows whose titles name some
// feature of the kind are held (a feature of a new title has them read
// again). A mutex per kind guards the load and the split.
//
// The nine kinds whose fittings follow their pipes (DBPipeKindPoint: JS, PS,
// QG, RS, SY, TR, WS, YG, YS) also find the lines that start or end at a
// point and turn them into arms.
#pragma once

#include "CPPipeLine.h"
#include "DBPoint.h"

#include <osg/Vec3d>

#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class DBKindPoint : public DBPoint
{
public:
    DBKindPoint(const std::string& code, const std::string& title, bool facility);

    // The rows some feature of the kind takes; called under the kind's lock.
    bool loadPoints(std::list<CPPoint>& records) override;
    std::list<CPPoint>& getPoints() override;
    const std::string& getCode() const { return m_code; }

    // "SELECT * FROM ZNWK_<code>Point".
    static std::string pointQuery(const std::string& code);

    // Moves each row into the lists of those of its titles (测点性质, then
    // 附属设施 when it differs) that are in `titles`, keeping row order.
    static void splitByTitle(std::list<CPPoint>& rows, const std::set<std::string>& titles,
                             std::unordered_map<std::string, std::shared_ptr<std::list<CPPoint>>>& byTitle);

protected:
    std::string m_code;
    std::shared_ptr<std::list<CPPoint>> m_rows; // this title's rows, shared
    unsigned m_takenFrom = unsigned(-1);        // the kind's load m_rows came from
};

// One arm of a fitting: from the fitting's centre along a connected line,
// 0.2 long, and the line's radius (1.1 times half its section) in metres.
struct PipeArm
{
    osg::Vec3d direction;
    double radius = 0;
};

class DBPipeKindPoint : public DBKindPoint
{
public:
    using DBKindPoint::DBKindPoint;

    // Copies of the owning pipe kind's lines starting (ending) at the
    // record's point number, in line order.
    virtual std::vector<CPPipeLine> getStartPipes(CPPoint record);
    virtual std::vector<CPPipeLine> getEndPipes(CPPoint record);
    // The arm of a line from its start (end) into the line; zero for a line
    // whose ends coincide.
    virtual osg::Vec3d getStartArm(const CPPipeLine& line);
    virtual osg::Vec3d getEndArm(const CPPipeLine& line);
    // One arm per connected line with a length; lines of no length skipped.
    virtual std::vector<PipeArm> getStartArms(const CPPoint& record);
    virtual std::vector<PipeArm> getEndArms(const CPPoint& record);

    // 1.1 times half the leading number of the section before any "X", in
    // metres ("300" 0.165, "800X600" 0.44, "DN300" 0).
    static double armRadius(const std::string& section);
};

#define DUCTNET_POINT_KIND(K, BASE)                                                                                 \
    class DB##K##Point : public BASE                                                                                \
    {                                                                                                               \
    public:                                                                                                         \
        DB##K##Point(const std::string& title, bool facility) : BASE(#K, title, facility) {}                        \
    };

DUCTNET_POINT_KIND(DS, DBKindPoint)
DUCTNET_POINT_KIND(DX, DBKindPoint)
DUCTNET_POINT_KIND(GD, DBKindPoint)
DUCTNET_POINT_KIND(JY, DBKindPoint)
DUCTNET_POINT_KIND(LD, DBKindPoint)
DUCTNET_POINT_KIND(YD, DBKindPoint)
DUCTNET_POINT_KIND(JS, DBPipeKindPoint)
DUCTNET_POINT_KIND(PS, DBPipeKindPoint)
DUCTNET_POINT_KIND(QG, DBPipeKindPoint)
DUCTNET_POINT_KIND(RS, DBPipeKindPoint)
DUCTNET_POINT_KIND(SY, DBPipeKindPoint)
DUCTNET_POINT_KIND(TR, DBPipeKindPoint)
DUCTNET_POINT_KIND(WS, DBPipeKindPoint)
DUCTNET_POINT_KIND(YG, DBPipeKindPoint)
DUCTNET_POINT_KIND(YS, DBPipeKindPoint)
