// The context's undo stack: commands in push order and the position of the
// one an undo would take next (-1 when none). It owns its commands.
#pragma once

#include "patrolcore/IPTRLContext.h"

#include <vector>

class PATROL_EXPORT KoUndoStack : public IPTRLUndoStack
{
public:
    KoUndoStack();
    virtual ~KoUndoStack();
    KoUndoStack(const KoUndoStack&) = delete;
    KoUndoStack& operator=(const KoUndoStack&) = delete;

    bool canUndo() override;
    bool canRedo() override;
    void push(IPTRLUndoCommand* command) override;
    IPTRLUndoCommand* pop() override;    // needs canUndo
    IPTRLUndoCommand* top() override;    // needs canUndo
    IPTRLUndoCommand* next() override;   // needs canRedo
    void clear() override;
    int count() override;
    int index() override;
    IPTRLUndoCommand* command(int position) override;
    void undo(int steps) override;
    void redo(int steps) override;

private:
    int current = -1;
    std::vector<IPTRLUndoCommand*> commands;
};
