/*
 * Each visitor asks the pipe for the lines that match its extent, start point or end point and
 * appends copies of them to m_records; nothing is cleared first, so a visitor applied to several
 * pipes gathers the lines of them all.
 */
#include "DBPipe.h"
#include "PipeVisitor.h"

#include <algorithm>

void extentPipeVisitor::apply(DBPipe& pipe)
{
    for (const CPPipeLine* r : pipe.linesMeeting(m_extent))
        m_records.push_back(*r);
}

void PipeStVisitor::apply(DBPipe& pipe)
{
    // DBPipeKindPoint::getStartPipes makes a new visitor per call, so its result holds one point's
    // lines only.
    for (const CPPipeLine* r : pipe.linesStartingAt(m_pointNo))
        m_records.push_back(*r);
}

void PipeEdVisitor::apply(DBPipe& pipe)
{
    for (const CPPipeLine* r : pipe.linesEndingAt(m_pointNo))
        m_records.push_back(*r);
}
