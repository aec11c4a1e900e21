/*
 * Carries the values of one pipe segment from query columns into typed members. A column name is
 * resolved to a member pointer by fieldOf, and fill then writes the converted value through it, so
 * a query can resolve its columns once and fill many rows. setValue does both steps for a single
 * column and also files the value by name. Copying goes through the assignment operator, which
 * lists the members by hand.
 */
#include "CPPipeLine.h"

#include <cmath>

// The Referenced base starts afresh: a copy must not take over the reference count of its source.
CPPipeLine::CPPipeLine(const CPPipeLine& other) : osg::Referenced(), CXCacheObj<CPPipeLine>()
{
    *this = other;
}

// The owner is set after the delegated copy, which would otherwise leave the source's owner in
// place. It is a plain pointer and does not keep the node alive.
CPPipeLine::CPPipeLine(const CPPipeLine& other, osg::Node* owner) : CPPipeLine(other)
{
    m_owner = owner;
}

// The reference count stays untouched, as it belongs to the object and not to its values. A new
// member must be added here, or both copy constructors lose it too.
CPPipeLine& CPPipeLine::operator=(const CPPipeLine& o)
{
    m_gid = o.m_gid;
    m_title = o.m_title;
    m_material = o.m_material;
    m_startPointNo = o.m_startPointNo;
    m_endPointNo = o.m_endPointNo;
    m_startX = o.m_startX;
    m_startY = o.m_startY;
    m_startElevation = o.m_startElevation;
    m_startDepth = o.m_startDepth;
    m_endX = o.m_endX;
    m_endY = o.m_endY;
    m_endElevation = o.m_endElevation;
    m_endDepth = o.m_endDepth;
    m_sectionSize = o.m_sectionSize;
    m_color = o.m_color;
    m_owner = o.m_owner;
    m_attributes = o.m_attributes;
    return *this;
}

namespace {
double number(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}
} // namespace

// An unknown name gives a Field with both pointers null, which fill ignores. At most one pointer
// is set, since the number table is skipped in effect once a text has matched.
CPPipeLine::Field CPPipeLine::fieldOf(const std::string& name)
{
    struct Text
    {
        const char* name;
        std::string CPPipeLine::*field;
    };
    struct Number
    {
        const char* name;
        double CPPipeLine::*field;
    };
    static const Text texts[] = {{"GID", &CPPipeLine::m_gid},
                                 {"材质", &CPPipeLine::m_material},
                                 {"起点物探号", &CPPipeLine::m_startPointNo},
                                 {"终点物探号", &CPPipeLine::m_endPointNo},
                                 {"断面尺寸", &CPPipeLine::m_sectionSize}};
    static const Number numbers[] = {{"起点横坐标", &CPPipeLine::m_startX}, {"起点纵坐标", &CPPipeLine::m_startY},
                                     {"起点高程", &CPPipeLine::m_startElevation}, {"起点埋深", &CPPipeLine::m_startDepth},
                                     {"终点横坐标", &CPPipeLine::m_endX},   {"终点纵坐标", &CPPipeLine::m_endY},
                                     {"终点高程", &CPPipeLine::m_endElevation}, {"终点埋深", &CPPipeLine::m_endDepth}};
    Field f;
    for (const Text& t : texts)
        if (name == t.name)
            f.text = t.field;
    for (const Number& n : numbers)
        if (!f.text && name == n.name)
            f.number = n.field;
    return f;
}

namespace {
// QString::toStdString without its byte array for a text of ASCII alone (a
// number, a GID, a section): the same bytes; any other text goes Qt's way.
std::string utf8(const QVariant& value)
{
    if (value.type() == QVariant::String) {
        const QString* text = static_cast<const QString*>(value.constData());
        const QChar* c = text->constData();
        const int n = text->size();
        std::string out(size_t(n), '\0');
        for (int i = 0; i < n; ++i) {
            // From 0x80 on a character takes more than one byte in UTF-8, so the one-to-one copy
            // made so far is dropped and Qt converts the whole text.
            if (c[i].unicode() >= 0x80)
                return text->toStdString();
            out[size_t(i)] = char(c[i].unicode());
        }
        return out;
    }
    return value.toString().toStdString();
}
} // namespace

void CPPipeLine::fill(const Field& field, const QVariant& value)
{
    if (field.text)
        this->*field.text = value.isNull() ? std::string() : utf8(value);
    else if (field.number)
        this->*field.number = number(value);
}

// Columns without a typed member still reach the attributes. When a name comes twice, the typed
// member takes the later value while the attributes keep the first.
void CPPipeLine::setValue(const std::string& name, const QVariant& value)
{
    fill(fieldOf(name), value);
    m_attributes.emplace(name, value);
}

// Elevations play no part. With differences of 2 and 3 in plan and 6 in depth the length is sqrt(4
// + 9 + 36) = 7.
double CPPipeLine::getLength() const
{
    const double dx = m_endX - m_startX, dy = m_endY - m_startY, dz = m_startDepth - m_endDepth;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
