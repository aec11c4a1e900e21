/*
 * Mirrors the undo stack in a menu and in the enabled state of two buttons. A named msg_undo adds
 * a menu entry; an undo takes entries off again and reports to the redo side through AVWindow, and
 * a redo reports back the same way. The stack decides what is possible: after each message or
 * action UpdateState() asks it again, and the menu is emptied once nothing can be undone.
 */
#include "UndoRedo.h"

#include "ToolKit.h"

#include <patrolcore/AVWindow.h>
#include <patrolcore/IPTRLContext.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

IPTRLUndoStack* undoStack()
{
    IPTRLContext* context = IPTRLContext::Instance();
    return context ? context->GetUndoStack() : nullptr;
}

} // namespace

CUndo::CUndo() : OneShotCommand("318 undo command", "撤销", "撤销", "can.png"), m_menu(new QMenu())
{
    connect(m_menu, &QMenu::triggered, this, &CUndo::OnUndoto);
    connect(m_menu, &QMenu::hovered, this, &CUndo::OnLighted);
    // The connection is made only here, so the anomaly window must exist before this command is
    // constructed.
    if (AVWindow* window = patroltools::anomalyWindow())
        connect(window, &AVWindow::msg_undo, this, &CUndo::OnSetCom);
}

CUndo::~CUndo()
{
    delete m_menu;  // made without a parent: the tool owns it
}

void CUndo::createselfUI(QWidget* parent, QHBoxLayout* layout)
{
    OneShotCommand::createselfUI(parent, layout);
    toolButton->setEnabled(false);
    toolButton->setMenu(m_menu);
    // The button itself undoes one step through Execute(); only its arrow opens the menu.
    toolButton->setPopupMode(QToolButton::MenuButtonPopup);
}

void CUndo::Execute()
{
    UndoLastStep();
    uncheck();
}

void CUndo::UndoLastStep()
{
    IPTRLUndoStack* stack = undoStack();
    if (stack && stack->canUndo()) {
        IPTRLUndoCommand* command = stack->pop();
        command->undo(true);
        RemoveNewestEntries(1);
        if (AVWindow* window = patroltools::anomalyWindow())
            window->sent_msg_redo(QString::fromStdString(command->GetCommandName()));
    }
    UpdateState();
}

void CUndo::OnSetCom(QString name)
{
    // An empty name adds no entry and only refreshes the button.
    if (!name.isEmpty())
        AddEntry(name);
    UpdateState();
}

void CUndo::AddEntry(const QString& name)
{
    auto* entry = new QAction(name, m_menu);
    // Entries are numbered from 1, the oldest; stepsTo() relies on this.
    entry->setData(++m_entryCount);
    if (m_entryCount == 1) {
        m_menu->addAction(entry);
        m_menu->addSeparator();
        m_cancelAction = m_menu->addAction(tr("取消"));
    } else {
        // m_entries runs oldest to newest but the menu newest to oldest, so inserting before the
        // last one appended puts the new entry on top.
        m_menu->insertAction(m_entries.isEmpty() ? m_menu->actions().value(0) : m_entries.last(), entry);
    }
    m_entries.append(entry);
}

void CUndo::RemoveNewestEntries(int count)
{
    for (int i = 0; i < count && !m_entries.isEmpty(); ++i) {
        // Taking from the end keeps the remaining numbers running from 1 to m_entryCount.
        QAction* entry = m_entries.takeLast();
        m_menu->removeAction(entry);
        delete entry;
        --m_entryCount;
    }
}

void CUndo::ClearEntries()
{
    qDeleteAll(m_entries);
    m_entries.clear();
    // clear() also deletes the separator and the cancel action, which the menu owns, so
    // m_cancelAction must be reset before OnLighted() tests it.
    m_menu->clear();
    m_cancelAction = nullptr;
    m_entryCount = 0;
}

void CUndo::UpdateState()
{
    IPTRLUndoStack* stack = undoStack();
    const bool can = stack && stack->canUndo();
    if (toolButton)
        toolButton->setEnabled(can);
    if (!can)
        ClearEntries();
}

int CUndo::stepsTo(QAction* entry) const
{
    // The chosen entry is undone too, hence the + 1: with three entries, the newest (3) gives 1
    // step and the oldest (1) gives 3.
    return m_entryCount - entry->data().toInt() + 1;
}

void CUndo::OnUndoto(QAction* entry)
{
    if (!entry || entry == m_cancelAction || !m_entries.contains(entry))
        return;
    // Computed before any entry is removed, since the result depends on m_entryCount.
    const int steps = stepsTo(entry);
    if (steps <= 0)
        return;
    IPTRLUndoStack* stack = undoStack();
    if (stack && stack->canUndo()) {
        stack->undo(steps);
        RemoveNewestEntries(steps);
        // One message covers all the steps; its name can be empty because CRedo::OnSetCom()
        // ignores it.
        if (AVWindow* window = patroltools::anomalyWindow())
            window->sent_msg_redo(QString());
    }
    UpdateState();
}

void CUndo::OnLighted(QAction* entry)
{
    if (!m_cancelAction || !entry)
        return;
    // The cancel line doubles as a hint: hovering over the third entry from the top makes it read
    // "撤销3步", and hovering over the line itself restores its text.
    if (entry == m_cancelAction)
        m_cancelAction->setText(tr("取消"));
    else if (m_entries.contains(entry))
        m_cancelAction->setText(QStringLiteral("撤销%1步").arg(stepsTo(entry)));
}

CRedo::CRedo() : OneShotCommand("319 redo command", "重做", "重做", "rework.png")
{
    if (AVWindow* window = patroltools::anomalyWindow())
        connect(window, &AVWindow::msg_redo, this, &CRedo::OnSetCom);
}

void CRedo::createselfUI(QWidget* parent, QHBoxLayout* layout)
{
    OneShotCommand::createselfUI(parent, layout);
    toolButton->setEnabled(false);
}

void CRedo::Execute()
{
    RedoNextStep();
    uncheck();
}

void CRedo::RedoNextStep()
{
    IPTRLUndoStack* stack = undoStack();
    if (stack && stack->canRedo()) {
        IPTRLUndoCommand* command = stack->next();
        command->redo(true);
        // Sending the name back lets CUndo::OnSetCom() list the redone edit as undoable again.
        if (AVWindow* window = patroltools::anomalyWindow())
            window->sent_msg_undo(QString::fromStdString(command->GetCommandName()));
    }
    UpdateState();
}

void CRedo::OnSetCom(QString)
{
    UpdateState();
}

void CRedo::UpdateState()
{
    IPTRLUndoStack* stack = undoStack();
    if (toolButton)
        toolButton->setEnabled(stack && stack->canRedo());
}
