// Visitors over the records of one pipe kind (DBPipe::accept). Each reads
// the kind's records through DBPipe::getLines, which loads them once.
#pragma once

#include "CPPipeLine.h"

#include <earth/GeoData.h>

#include <osg/Referenced>

#include <list>
#include <string>
#include <vector>

class DBPipe;

class PipeVisitor : public osg::Referenced
{
public:
    virtual void apply(DBPipe& pipe) = 0;
};

// The records whose end-point rectangle meets the extent (edges count; a
// record with an end that is not a number meets none).
class extentPipeVisitor : public PipeVisitor
{
public:
    explicit extentPipeVisitor(const earth::GeoExtent& extent) : m_extent(extent) {}
    void apply(DBPipe& pipe) override;
    std::list<CPPipeLine>& records() { return m_records; }

private:
    earth::GeoExtent m_extent;
    std::list<CPPipeLine> m_records;
};

// The records that start (PipeStVisitor) or end (PipeEdVisitor) at a survey
// point.
class PipeStVisitor : public PipeVisitor
{
public:
    explicit PipeStVisitor(const std::string& pointNo) : m_pointNo(pointNo) {}
    void apply(DBPipe& pipe) override;
    std::vector<CPPipeLine> m_records;

private:
    std::string m_pointNo;
};

class PipeEdVisitor : public PipeVisitor
{
public:
    explicit PipeEdVisitor(const std::string& pointNo) : m_pointNo(pointNo) {}
    void apply(DBPipe& pipe) override;
    std::vector<CPPipeLine> m_records;

private:
    std::string m_pointNo;
};
