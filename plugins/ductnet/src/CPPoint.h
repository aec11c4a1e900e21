// One row of a point table (ZNWK_<code>Point) in memory: the columns the
// point features read in typed fields, every column by name in the
// attributes. Copies that scene nodes carry as user data come from the pool
// of CXCacheObj (made with new); records in containers are plain values.
#pragma once

#include "CXCacheObj.h"
#include "Columns.h"

#include <osg/Referenced>

#include <QVariant>

#include <string>

class CPPoint : public osg::Referenced, public CXCacheObj<CPPoint>
{
public:
    CPPoint() = default;
    CPPoint(const CPPoint& other);
    CPPoint& operator=(const CPPoint& other);

    // Fills the field of a known column ("GID", "物探点号", "X坐标", "Y坐标",
    // "地面高程", "深度", "测点性质", "附属设施"); every column also goes
    // into the attributes (an earlier value under the same name stays).
    void setField(const std::string& name, const QVariant& value);
    // The field a column of this name fills (none, a text or a number),
    // looked up once for a query's columns; fill() stores it as setField
    // does (the attributes aside).
    struct Field
    {
        std::string CPPoint::*text = nullptr;
        double CPPoint::*number = nullptr;
    };
    static Field fieldOf(const std::string& name);
    void fill(const Field& field, const QVariant& value);

    std::string gid, pointNumber;
    double x = 0, y = 0, groundElevation = 0, depth = 0;
    std::string pointProperty, facilityName;
    ductnet::Columns attributes;

    // Public: records are also plain values in lists.
    ~CPPoint() override = default;
};
