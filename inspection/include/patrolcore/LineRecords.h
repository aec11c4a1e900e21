// Records of the kinds of line (oil, air, water, wire, message, biya, road):
// id, parent id, name and an observation date. No table of the inspection
// schema holds them; they follow the same row protocol as the other records.
#pragma once

#include "patrolcore/KoMySQL.h"
#include "patrolcore/KoText.h"

#include <string>

class PATROL_EXPORT BaickLineNode
{
public:
    int id = -1;
    int fid = -1;
    std::string name;
    int type = -1;
    Ko_Time obdata;

    BaickLineNode() = default;
    explicit BaickLineNode(std::string n) : name(std::move(n)) {}
    BaickLineNode(const BaickLineNode&) = default;
    // Assigns id, fid, name and type; the date stays.
    void operator=(const BaickLineNode& o)
    {
        id = o.id;
        fid = o.fid;
        name = o.name;
        type = o.type;
    }
    std::string GetName() const { return name; }
    void SetName(std::string n) { name = std::move(n); }

    virtual void init_from_sqldata(RowMap& row) = 0;
    virtual void evalute_record(WriteRecord& record) = 0;

protected:
    ~BaickLineNode() = default;
    void readRow(RowMap& row);
    void writeRow(WriteRecord& record) const;
};

#define PATROL_LINE_RECORD(Class, Extra)                                                                            \
    class PATROL_EXPORT Class : public BaickLineNode                                                               \
    {                                                                                                              \
    public:                                                                                                        \
        explicit Class(std::string n = std::string()) : BaickLineNode(std::move(n)) {}                             \
        Class(const Class&) = default;                                                                             \
        void operator=(const Class& o) { BaickLineNode::operator=(o); }                                            \
        void init_from_sqldata(RowMap& row) override { readRow(row); }                                             \
        void evalute_record(WriteRecord& record) override { writeRow(record); }                                    \
        Extra                                                                                                      \
    };

PATROL_LINE_RECORD(OilLineData, double extra = 0;)
PATROL_LINE_RECORD(AirLineData, double extra = 0;)
PATROL_LINE_RECORD(WaterLineData, double extra = 0;)
PATROL_LINE_RECORD(WireData, )
PATROL_LINE_RECORD(MessageLineData, )
PATROL_LINE_RECORD(BiyaLineData, )
PATROL_LINE_RECORD(RoadData, )

#undef PATROL_LINE_RECORD
