/*
 * Keeps undo commands in a vector, with current pointing at the last applied one and -1 meaning
 * none. Undoing calls the command at current and steps down, redoing steps up and calls the next.
 * The stack owns the pushed pointers and deletes them.
 */
#include "patrolcore/KoUndoStack.h"

#include <cstdio>

KoUndoStack::KoUndoStack()
{
    commands.reserve(1000);
}

KoUndoStack::~KoUndoStack()
{
    clear();
}

bool KoUndoStack::canUndo()
{
    return current >= 0 && count() > 0;
}

bool KoUndoStack::canRedo()
{
    return count() > 0 && current >= -1 && current < count() - 1;
}

// Does not run the command. Anything above current is deleted first, as it can no longer be
// redone: with five commands and current at 2, two go and the new one lands at 3.
void KoUndoStack::push(IPTRLUndoCommand* cmd)
{
    while (current < count() - 1) {
        delete commands.back();
        commands.pop_back();
    }
    commands.push_back(cmd);
    ++current;
    std::printf("PUSH::current command:%d\n", current);
    std::fflush(stdout);
}

// Only moves current; the command stays owned by the stack for a later redo, so the caller must
// not delete it.
IPTRLUndoCommand* KoUndoStack::pop()
{
    std::printf("POP::current command:%d\n", current);
    std::fflush(stdout);
    if (current < 0 || current >= count())
        return nullptr;
    return commands[size_t(current--)];
}

IPTRLUndoCommand* KoUndoStack::top()
{
    std::printf("TOP::current command:%d\n", current);
    std::fflush(stdout);
    return command(current);
}

IPTRLUndoCommand* KoUndoStack::next()
{
    std::printf("NEXT::current command:%d\n", current);
    std::fflush(stdout);
    if (current + 1 >= count())
        return nullptr;
    return commands[size_t(++current)];
}

void KoUndoStack::clear()
{
    current = -1;
    for (IPTRLUndoCommand* c : commands)
        delete c;
    // Swapping with an empty vector also releases the reserved capacity.
    std::vector<IPTRLUndoCommand*>().swap(commands);
}

int KoUndoStack::count()
{
    return int(commands.size());
}

int KoUndoStack::index()
{
    return current;
}

IPTRLUndoCommand* KoUndoStack::command(int i)
{
    return (i < 0 || i >= count()) ? nullptr : commands[size_t(i)];
}

void KoUndoStack::undo(int n)
{
    for (int i = 0; i < n; ++i)
        if (canUndo())
            if (IPTRLUndoCommand* c = pop())
                c->undo(i == n - 1);
}

void KoUndoStack::redo(int n)
{
    for (int i = 0; i < n; ++i)
        if (canRedo())
            if (IPTRLUndoCommand* c = next())
                c->redo(i == n - 1);
}
