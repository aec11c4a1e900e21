// The undo and redo buttons of anomaly edits. They drive the inspection
// context's undo stack, which the anomaly window (AVWindow) fills; the
// undo button lists the undoable edits by name, newest on top, above a
// separator and "取消", and undoes several steps at once from that menu.
// Names travel between the buttons through AVWindow's msg_undo/msg_redo.
#pragma once

#include "OneShotCommands.h"

#include <QList>

class QAction;
class QMenu;

class CUndo : public OneShotCommand
{
    Q_OBJECT
public:
    CUndo();
    ~CUndo() override;
    void Execute() override;
    void createselfUI(QWidget* parent, QHBoxLayout* layout) override;

    QMenu* menu() const { return m_menu; }
    QToolButton* button() const { return toolButton; }

public slots:
    void OnSetCom(QString name);
    void OnUndoto(QAction* entry);
    void OnLighted(QAction* entry);

private:
    void UndoLastStep();
    void UpdateState();
    void AddEntry(const QString& name);
    void RemoveNewestEntries(int count);
    void ClearEntries();
    int stepsTo(QAction* entry) const;

    QMenu* m_menu;
    int m_entryCount = 0;
    QList<QAction*> m_entries;
    QAction* m_cancelAction = nullptr;
};

class CRedo : public OneShotCommand
{
    Q_OBJECT
public:
    CRedo();
    void Execute() override;
    void createselfUI(QWidget* parent, QHBoxLayout* layout) override;

    QToolButton* button() const { return toolButton; }

public slots:
    void OnSetCom(QString name);

private:
    void RedoNextStep();
    void UpdateState();
};
