/*
 * Copies a line record between its members and a database row; readRow takes the id, but writeRow
 * leaves it out of the written fields.
 */
#include "patrolcore/LineRecords.h"

void BaickLineNode::readRow(RowMap& row)
{
    id = StringToInt(row["id"]);
    fid = StringToInt(row["fid"]);
    name = row["name"];
    obdata = Ko_Time::FromString(row["obdata"]);
}

void BaickLineNode::writeRow(WriteRecord& w) const
{
    w.insert({"fid", {mysqlhelper::Ko_MySQL::FT_NUM, IntToString(fid)}});
    w.insert({"name", {mysqlhelper::Ko_MySQL::FT_STR, name}});
    w.insert({"obdata", {mysqlhelper::Ko_MySQL::FT_STR, Ko_Time::ToString(obdata)}});
}
