// One pipe segment as the line table and the join give it (the columns
// GID, 材质, 起点物探号, 终点物探号, 起点/终点 横坐标, 纵坐标, 高程, 埋深,
// 断面尺寸), with every column kept by name in the attribute map.
#pragma once

#include "CXCacheObj.h"
#include "Columns.h"

#include <osg/Node>
#include <osg/Referenced>

#include <QVariant>

#include <string>

class CPPipeLine : public osg::Referenced, public CXCacheObj<CPPipeLine>
{
public:
    CPPipeLine() = default;
    CPPipeLine(const CPPipeLine& other);
    // A copy that knows the scene node it is attached to.
    CPPipeLine(const CPPipeLine& other, osg::Node* owner);
    CPPipeLine& operator=(const CPPipeLine& other);

    using CXCacheObj<CPPipeLine>::operator new;
    using CXCacheObj<CPPipeLine>::operator delete;

    // Stores a column: the record field of that name (text or number; a
    // number column holding no number gives 0), and (name, value) in the
    // attribute map, where the first value of a name stays.
    virtual void setValue(const std::string& name, const QVariant& value);
    // The record field a column of this name fills (none, a text or a
    // number), looked up once for a query's columns.
    struct Field
    {
        std::string CPPipeLine::*text = nullptr;
        double CPPipeLine::*number = nullptr;
    };
    static Field fieldOf(const std::string& name);
    // Fills the field as setValue does (the attributes aside).
    void fill(const Field& field, const QVariant& value);
    // Planar length with the depth difference as the vertical term.
    virtual double getLength() const;

    std::string m_gid, m_title, m_material, m_startPointNo, m_endPointNo;
    double m_startX = 0, m_startY = 0, m_startElevation = 0, m_startDepth = 0;
    double m_endX = 0, m_endY = 0, m_endElevation = 0, m_endDepth = 0;
    std::string m_sectionSize;
    int m_color = 0; // red + green * 256 + blue * 65536
    osg::Node* m_owner = nullptr;
    ductnet::Columns m_attributes;
};
