/*
 * Turns the columns of a point row into typed members plus a map by name. fieldOf finds the member
 * for a column name and fill converts and stores a value through it, so many rows can share one
 * lookup; setField joins both for a single column. Copies take the values but never the reference
 * count.
 */
#include "CPPoint.h"

// Members are listed by hand here and in the assignment below; a new one has to go into both.
CPPoint::CPPoint(const CPPoint& other)
    : osg::Referenced(), CXCacheObj<CPPoint>(), gid(other.gid), pointNumber(other.pointNumber), x(other.x),
      y(other.y), groundElevation(other.groundElevation), depth(other.depth), pointProperty(other.pointProperty),
      facilityName(other.facilityName), attributes(other.attributes)
{
}

CPPoint& CPPoint::operator=(const CPPoint& other)
{
    gid = other.gid;
    pointNumber = other.pointNumber;
    x = other.x;
    y = other.y;
    groundElevation = other.groundElevation;
    depth = other.depth;
    pointProperty = other.pointProperty;
    facilityName = other.facilityName;
    attributes = other.attributes;
    return *this;
}

// The two tables hold member pointers, not values, so one result serves any record. Both pointers
// stay null for a column without a typed member.
CPPoint::Field CPPoint::fieldOf(const std::string& name)
{
    struct Text
    {
        const char* column;
        std::string CPPoint::*field;
    };
    struct Number
    {
        const char* column;
        double CPPoint::*field;
    };
    static const Text texts[] = {{"GID", &CPPoint::gid},
                                 {"物探点号", &CPPoint::pointNumber},
                                 {"测点性质", &CPPoint::pointProperty},
                                 {"附属设施", &CPPoint::facilityName}};
    static const Number numbers[] = {{"X坐标", &CPPoint::x},
                                     {"Y坐标", &CPPoint::y},
                                     {"地面高程", &CPPoint::groundElevation},
                                     {"深度", &CPPoint::depth}};
    Field f;
    for (const Text& t : texts)
        if (name == t.column)
            f.text = t.field;
    for (const Number& n : numbers)
        if (!f.text && name == n.column)
            f.number = n.field;
    return f;
}

// A null value leaves an empty text or 0, replacing what the member held; a field with no pointer
// set changes nothing.
void CPPoint::fill(const Field& field, const QVariant& value)
{
    if (field.text)
        this->*field.text = value.toString().toStdString();
    else if (field.number)
        this->*field.number = value.toDouble(); // 0 for a value that is not a number
}

// A repeated name overwrites the typed member, though the attributes keep their first value.
void CPPoint::setField(const std::string& name, const QVariant& value)
{
    fill(fieldOf(name), value);
    attributes.emplace(name, value);
}
