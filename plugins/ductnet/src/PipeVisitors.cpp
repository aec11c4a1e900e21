#include "DBPipe.h"
#include "PipeVisitor.h"

#include <algorithm>

void extentPipeVisitor::apply(DBPipe& pipe)
{
    for (const CPPipeLine& r : pipe.getLines()) {
        const double minX = std::min(r.m_startX, r.m_endX), maxX = std::max(r.m_startX, r.m_endX);
        const double minY = std::min(r.m_startY, r.m_endY), maxY = std::max(r.m_startY, r.m_endY);
        if (minX > m_extent.xMax() || maxX < m_extent.xMin() || minY > m_extent.yMax() || maxY < m_extent.yMin())
            continue;
        m_records.push_back(r);
    }
}

void PipeStVisitor::apply(DBPipe& pipe)
{
    for (const CPPipeLine* r : pipe.linesStartingAt(m_pointNo))
        m_records.push_back(*r);
}

void PipeEdVisitor::apply(DBPipe& pipe)
{
    for (const CPPipeLine* r : pipe.linesEndingAt(m_pointNo))
        m_records.push_back(*r);
}
