// One undoable change of the anomaly table's patch list ("删除异常",
// "属性编辑"): the state after and the state before the change. Undo and
// redo are the same swap, so the stack must call them alternately (undo on
// the command at its position, redo on the one after it); each shows the
// restored state in the anomaly table when the stack asks for a refresh.
#pragma once

#include "patrolcore/IPTRLContext.h"
#include "patrolcore/SundoDiffdata.h"

class PATROL_EXPORT DIffUndoCommand : public IPTRLUndoCommand
{
public:
    // Plain copies: `after` shares the shown overlay, `before` is the deep
    // copy the window took before the change.
    DIffUndoCommand(SundoDiffdata& after, SundoDiffdata& before);
    ~DIffUndoCommand() override = default;

    void undo(bool refresh) override;
    void redo(bool refresh) override;

private:
    void swapStates(bool refresh);

    SundoDiffdata m_first;   // shown after undo or redo
    SundoDiffdata m_second;  // the other state
};
