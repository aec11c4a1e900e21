// Undo interfaces of the platform. Nothing in the platform implements or
// calls them; they are plain classes (no QObject), deleted through their
// implementations only.
#pragma once

#include <engine/EngineExport.h>

namespace e3d {

class ENGINE_EXPORT IUndoCommand
{
public:
    IUndoCommand();
    IUndoCommand(const IUndoCommand& rhs);
    IUndoCommand& operator=(const IUndoCommand& rhs);

    virtual void undo() = 0;
    virtual void redo() = 0;

protected:
    ~IUndoCommand();
};

class ENGINE_EXPORT IUndoStack
{
public:
    IUndoStack();
    IUndoStack(const IUndoStack& rhs);
    IUndoStack& operator=(const IUndoStack& rhs);

    virtual void push(IUndoCommand* command) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;

protected:
    ~IUndoStack();
};

} // namespace e3d
