/*
 * Holds the two states of a table edit and exchanges them on undo and redo alike, so that m_first
 * is the one to show after either; with refresh off, the window is left alone.
 */
#include "patrolcore/DIffUndoCommand.h"

#include "patrolcore/AVWindow.h"

DIffUndoCommand::DIffUndoCommand(SundoDiffdata& after, SundoDiffdata& before)
{
    m_first = after;
    m_second = before;
}

void DIffUndoCommand::undo(bool refresh)
{
    swapStates(refresh);
}

void DIffUndoCommand::redo(bool refresh)
{
    swapStates(refresh);
}

void DIffUndoCommand::swapStates(bool refresh)
{
    SundoDiffdata held;
    held.deepcopy(m_first, 0);
    m_first.deepcopy(m_second, 0);
    m_second.deepcopy(held, 0);
    if (!refresh)
        return;
    IPTRLContext* ctx = IPTRLContext::Instance();
    if (auto* window = ctx ? dynamic_cast<AVWindow*>(ctx->GetAVWindow()) : nullptr)
        window->UpdataWnd(m_first);
}
