// The base of the point feature kinds of a utility (wells, fittings, valves):
// what the pipe kinds use of them. The kinds themselves register with
// CXPipeLineCtrl::addPointCreator under their pipe kind's key; the link step
// of CXPipeLineCtrl::setUp attaches them with DBPipe::addPointKind.
#pragma once

#include <earth/GeoData.h>

#include <osg/Group>
#include <osg/Referenced>
#include <osg/Vec4d>

#include <string>

class DBPipe;

class DBPoint : public osg::Referenced
{
public:
    DBPoint(const std::string& title, bool well) : m_title(title), m_well(well) {}

    // One node per point record of the kind (whole kind / inside an
    // extent); null when the kind has none.
    virtual osg::Group* createNode() { return nullptr; }
    virtual osg::Group* createNode(earth::GeoExtent extent) { return nullptr; }
    virtual std::string& getTitle() { return m_title; }
    virtual bool& isWell() { return m_well; }
    // Well lids and chambers shown or hidden; nothing for other kinds.
    virtual void setLidVisible(bool) {}
    virtual void setLipVisible(bool) {}
    virtual void setPipe(DBPipe* pipe) { m_pipe = pipe; }
    virtual osg::Vec4d& getColor() { return m_color; }
    DBPipe* getPipe() const { return m_pipe; }

protected:
    ~DBPoint() override = default;

    osg::Vec4d m_color;
    std::string m_title;
    bool m_well = false;
    DBPipe* m_pipe = nullptr;
};
